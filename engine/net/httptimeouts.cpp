#include "net/httptimeouts.h"

#include "core/sysconfig.h"
#include "platform/httpplugin.h"

namespace {

int secondsSetting(const char *key, int defaultSeconds)
{
    bool ok = false;
    const int seconds = SysConfig::getValue(QLatin1String(key)).toInt(&ok);
    // A day at most: more would overflow the milliseconds and waits for ever in practice.
    return (ok && seconds > 0 && seconds <= 24 * 3600 ? seconds : defaultSeconds) * 1000;
}

} // namespace

int HttpTimeouts::silenceMs()
{
    return secondsSetting("System/DownloadTimeout", 30);
}

int HttpTimeouts::requestMs()
{
    return secondsSetting("System/RequestTimeout", 120);
}

int HttpTimeouts::fileMs()
{
    return secondsSetting("System/FileTimeout", 3600);
}

void HttpTimeouts::apply(HttpRequest &request, bool toFile)
{
    request.transferTimeoutMs = silenceMs();
    request.overallTimeoutMs = toFile ? fileMs() : requestMs();
}
