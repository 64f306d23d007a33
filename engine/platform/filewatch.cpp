#include "platform/filewatch.h"

#include <QHash>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Told on the watched file itself, whatever name it was reached by: its
// contents, its times or its links changed (a rename over it or an unlink
// drops a link), it was moved away, or it is gone.
const uint32_t changes = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

// Raised by the kernel, while another program (or this one) changes a
// watched file, at the thread that watches it. The count only says that
// something was told: the thread reads what from its own queue.
std::atomic<quint64> toldCount { 0 };
struct sigaction previousAction;

void told(int signal, siginfo_t *info, void *context)
{
    toldCount.fetch_add(1, std::memory_order_release);
    // Whoever used the signal before keeps getting it.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction)
            previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    }
}

bool installHandler()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = told;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGIO, &action, &previousAction) == 0;
    });
    return installed;
}

// Whose changes the kernel may not see: made on another machine, or by a
// file system in user space, which tells it nothing.
bool notifiesEveryChange(const char *path)
{
    struct statfs system;
    if (::statfs(path, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
    case 0x0BD00BD0: // Lustre
        return false;
    default:
        return true;
    }
}

} // namespace

// One notification queue per thread, which the kernel signals at that
// thread: what it tells is then that thread's to read before its next use
// of a file.
class FileWatch::Hub
{
public:
    Hub()
    {
        if (!installHandler())
            return;
        m_queue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_queue < 0)
            return;
        struct f_owner_ex owner = { F_OWNER_TID, pid_t(::syscall(SYS_gettid)) };
        const int flags = ::fcntl(m_queue, F_GETFL);
        if (::fcntl(m_queue, F_SETSIG, SIGIO) != 0 || ::fcntl(m_queue, F_SETOWN_EX, &owner) != 0 || flags < 0
            || ::fcntl(m_queue, F_SETFL, flags | O_ASYNC) != 0) {
            ::close(m_queue);
            m_queue = -1;
        }
    }
    ~Hub()
    {
        if (m_queue >= 0)
            ::close(m_queue);
    }

    static std::shared_ptr<Hub> ofThisThread()
    {
        thread_local std::shared_ptr<Hub> hub = std::make_shared<Hub>();
        return hub->m_queue >= 0 ? hub : nullptr;
    }
    static bool isOfThisThread(const Hub *hub)
    {
        thread_local const Hub *own = nullptr;
        if (!own) {
            const std::shared_ptr<Hub> made = ofThisThread();
            own = made.get();
        }
        return hub == own;
    }

    // The watch's descriptor and its count of changes so far; -1 when the
    // file cannot be watched.
    int add(const char *path, quint64 *generation)
    {
        const int descriptor = ::inotify_add_watch(m_queue, path, changes);
        if (descriptor < 0)
            return -1;
        // A watch of the same file by another object is the same watch.
        Entry &entry = m_entries[descriptor];
        ++entry.users;
        catchUp();
        *generation = m_entries.value(descriptor).generation;
        return descriptor;
    }
    void remove(int descriptor)
    {
        auto entry = m_entries.find(descriptor);
        if (entry == m_entries.end() || --entry->users > 0)
            return;
        m_entries.erase(entry);
        ::inotify_rm_watch(m_queue, descriptor);
    }
    bool isUnchanged(int descriptor, quint64 generation)
    {
        catchUp();
        const auto entry = m_entries.constFind(descriptor);
        return entry != m_entries.cend() && entry->generation == generation;
    }

private:
    struct Entry
    {
        quint64 generation = 0;
        int users = 0;
    };

    // Reads what was told since last time, if anything was.
    void catchUp()
    {
        const quint64 count = toldCount.load(std::memory_order_acquire);
        if (count == m_seen)
            return;
        m_seen = count;
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_queue, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost: any file may have changed.
                    for (Entry &entry : m_entries)
                        ++entry.generation;
                    continue;
                }
                auto entry = m_entries.find(event->wd);
                if (entry == m_entries.end())
                    continue;
                ++entry->generation;
                // The kernel dropped the watch (the file is gone): its users
                // must watch again, and find a new one.
                if (event->mask & IN_IGNORED)
                    m_entries.erase(entry);
            }
        }
    }

    int m_queue = -1;
    quint64 m_seen = ~quint64(0);
    QHash<int, Entry> m_entries;
};

FileWatch::FileWatch() = default;

FileWatch::~FileWatch()
{
    stop();
}

bool FileWatch::watch(const QByteArray &nativePath)
{
    stop();
    struct stat link;
    if (::lstat(nativePath.constData(), &link) != 0 || !S_ISREG(link.st_mode)
        || !notifiesEveryChange(nativePath.constData()))
        return false;
    std::shared_ptr<Hub> hub = Hub::ofThisThread();
    if (!hub)
        return false;
    m_descriptor = hub->add(nativePath.constData(), &m_generation);
    if (m_descriptor < 0)
        return false;
    m_hub = std::move(hub);
    return true;
}

void FileWatch::stop()
{
    // A thread's queue is its own: a watch made on a thread that has
    // ended, or from another one, is left to the kernel to drop with its queue.
    if (m_hub && Hub::isOfThisThread(m_hub.get()))
        m_hub->remove(m_descriptor);
    m_hub.reset();
    m_descriptor = -1;
}

bool FileWatch::isUnchanged() const
{
    return m_hub && Hub::isOfThisThread(m_hub.get()) && m_hub->isUnchanged(m_descriptor, m_generation);
}
