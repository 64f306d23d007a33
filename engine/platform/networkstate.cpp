/*
 * Walks the system's interface list once and reports whether any non-loopback interface is up with
 * an IPv4 or IPv6 address.
 */
#include "platform/networkstate.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

bool NetworkState::hasActiveInterface()
{
    ifaddrs *list = nullptr;
    // A failing query counts as no network.
    if (getifaddrs(&list) != 0)
        return false;
    bool active = false;
    // Stops at the first active entry; the list is freed either way.
    for (const ifaddrs *entry = list; entry && !active; entry = entry->ifa_next) {
        const bool up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0;
        const bool addressed
            = entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        active = up && addressed;
    }
    freeifaddrs(list);
    return active;
}
