#pragma once

// The names that arrive in a folder, created or moved in, in the order the
// kernel gave them. Operations on names of one folder take that folder's
// lock and are told while they hold it, so the order read here is the order
// they happened in, which no timing seen from outside can show: link(2)
// looks its source name up before it takes the lock, and may land after a
// rename of that name it began before.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

class NameArrivals
{
public:
    // An arrival reads "+name" when made, ">name" when moved in; "!" marks
    // arrivals lost to a full queue.
    explicit NameArrivals(const QString &folder)
        : folder(folder)
        , fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0)
            return;
        reader = std::thread([this] { read(); });
    }
    ~NameArrivals()
    {
        stopping = true;
        if (reader.joinable())
            reader.join();
        if (fd >= 0)
            ::close(fd);
    }
    NameArrivals(const NameArrivals &) = delete;
    NameArrivals &operator=(const NameArrivals &) = delete;

    bool isValid() const { return reader.joinable(); }

    // The arrivals since the last call, every one made before this call
    // among them: a mark of our own is made and waited for.
    QStringList taken()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (isValid()) {
            const QString mark = QStringLiteral(".arrivals-mark-%1").arg(++marks);
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + mark);
            const int made = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (made >= 0) {
                ::close(made);
                ::unlink(path.constData());
            }
            // A mark lost to a full queue is followed by another.
            const int lost = arrivals.count(QStringLiteral("!"));
            seen.wait(
                lock, [&] { return arrivals.contains('+' + mark) || arrivals.count(QStringLiteral("!")) > lost; });
            const int at = arrivals.indexOf('+' + mark);
            if (at < 0)
                continue;
            QStringList before = arrivals.mid(0, at);
            arrivals = arrivals.mid(at + 1);
            before.erase(std::remove_if(before.begin(), before.end(),
                             [](const QString &a) { return a.startsWith(QLatin1String("+.arrivals-mark-")); }),
                before.end());
            return before;
        }
        return QStringList();
    }

private:
    void read()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        while (!stopping) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW)
                    arrivals << QStringLiteral("!");
                else if (event->len > 0)
                    arrivals << QLatin1Char(event->mask & IN_MOVED_TO ? '>' : '+') + QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
            seen.notify_all();
        }
    }

    const QString folder;
    const int fd;
    std::thread reader;
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::condition_variable seen;
    QStringList arrivals;
    int marks = 0;
};
