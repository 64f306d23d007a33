// Script file transfers against curl, side by side in one run. A local nginx
// (a configuration, prefix, ports, pid and logs of the bench's own, and a
// self-signed certificate made with openssl for https) serves a 200 MB file;
// a relay of the bench's own sits in front of it and holds every piece it
// forwards, in each direction, for 20 ms (40 ms more per round trip), keeping
// order and throughput. Each transfer is set beside curl -o of the same URL:
//   - Http.getFile over http and over https, run by a script in the engine
//     as an application would;
//   - the update download over http and over https: the download manager
//     the update copy runs, in this process (the bench links the engine);
//   - Http.downloadFile, against curl -o followed by an fsync of the file,
//     since downloadFile replaces the user's file durably;
//   - without the relay, getFile's throughput;
//   - the engine's peak resident size (VmHWM) during the getFile over http;
//   - getFile of a file of the same size that nginx sends gzip-compressed
//     (long runs of zeros, a thousandth of its size on the wire), against
//     curl --compressed -o, with the engine's peak resident size.
// It prints a table with each pair, the ratio, the goal and whether it is met,
// and the connections nginx saw for each transfer. It reports; it never fails.
//
// Needs: nginx (Debian's nginx-light), curl, openssl, 7zz (bench/README.md). Run alone with
//   cmake --build build --target run_bench_httpfile
// or, once built, build/bench/bench_httpfile [path to another build's vesk].
// Settings from the environment: VESK_BENCH_HTTP_MB (file size, 200),
// VESK_BENCH_HTTP_DELAY_MS (each way, 20), VESK_BENCH_HTTP_RUNS (passes; the
// median is shown, 3).
//
// The engine trusts only the system's certificate authorities. Run as root,
// it is started in a mount namespace of its own where /etc/ssl/certs holds
// the bench's certificate alone, so neither the engine nor the machine's own
// store is changed; otherwise SSL_CERT_FILE and CURL_CA_BUNDLE name it, which
// a client may or may not honour (the https rows then say the run failed).

#include "net/httpdownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

quint16 freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool canConnect(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs a helper program to its end; its output, or nothing when it failed.
bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// A TCP relay from a port of its own to the server's, holding every piece
// read from either side for the delay before writing it on. Each direction
// reads as fast as the sender sends (up to a bound of what it holds), so the
// delay adds latency without narrowing the pipe.
class DelayRelay
{
public:
    DelayRelay(quint16 upstream, int delayMs)
        : upstream(upstream)
        , delay(std::chrono::milliseconds(delayMs))
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener, 256);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }
    ~DelayRelay()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        acceptor.join();
        std::unique_lock<std::mutex> lock(liveMutex);
        for (int fd : liveSockets)
            shutdown(fd, SHUT_RDWR);
        liveChanged.wait(lock, [this] { return liveConnections == 0; });
    }
    quint16 port = 0;

private:
    struct Piece
    {
        Clock::time_point due;
        std::string bytes; // empty: the sender closed its side
    };
    struct Pipe
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Piece> pieces;
        size_t held = 0;
        bool broken = false;
    };
    static constexpr size_t MaxHeld = 64u << 20;

    void acceptLoop()
    {
        while (!stopping) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(upstream);
            if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                close(server);
                close(client);
                continue;
            }
            int one = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard<std::mutex> lock(liveMutex);
                ++liveConnections;
                liveSockets.insert(client);
                liveSockets.insert(server);
            }
            std::thread([this, client, server] { serve(client, server); }).detach();
        }
    }

    void serve(int client, int server)
    {
        Pipe up, down;
        std::thread t1([&] { readInto(client, up); });
        std::thread t2([&] { writeFrom(up, server, client); });
        std::thread t3([&] { readInto(server, down); });
        writeFrom(down, client, server);
        t1.join();
        t2.join();
        t3.join();
        std::lock_guard<std::mutex> lock(liveMutex);
        liveSockets.erase(client);
        liveSockets.erase(server);
        close(client);
        close(server);
        --liveConnections;
        liveChanged.notify_all();
    }

    void readInto(int from, Pipe &pipe)
    {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = read(from, buffer.data(), buffer.size());
            Piece piece { Clock::now() + delay, n > 0 ? std::string(buffer.data(), size_t(n)) : std::string() };
            std::unique_lock<std::mutex> lock(pipe.mutex);
            pipe.changed.wait(lock, [&] { return pipe.held < MaxHeld || pipe.broken; });
            if (pipe.broken)
                break;
            pipe.held += piece.bytes.size();
            pipe.pieces.push_back(std::move(piece));
            pipe.changed.notify_all();
            if (n <= 0)
                break;
        }
    }

    void writeFrom(Pipe &pipe, int to, int from)
    {
        for (;;) {
            Piece piece;
            {
                std::unique_lock<std::mutex> lock(pipe.mutex);
                pipe.changed.wait(lock, [&] { return !pipe.pieces.empty(); });
                piece = std::move(pipe.pieces.front());
                pipe.pieces.pop_front();
                pipe.held -= piece.bytes.size();
                pipe.changed.notify_all();
            }
            std::this_thread::sleep_until(piece.due);
            if (piece.bytes.empty()) {
                shutdown(to, SHUT_WR);
                return;
            }
            if (!sendAll(to, piece.bytes.data(), piece.bytes.size())) {
                // The receiver is gone: stop reading from the sender too.
                std::lock_guard<std::mutex> lock(pipe.mutex);
                pipe.broken = true;
                pipe.changed.notify_all();
                pipe.pieces.clear();
                shutdown(from, SHUT_RD);
                return;
            }
        }
    }

    quint16 upstream;
    Clock::duration delay;
    int listener = -1;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    std::mutex liveMutex;
    std::condition_variable liveChanged;
    std::set<int> liveSockets;
    int liveConnections = 0;
};

// nginx on two free ports (http, https) with everything under a folder of
// the bench's own; it logs each request's connection number.
class Nginx
{
public:
    bool start(const QString &prefix, const QString &program)
    {
        httpPort = freePort();
        httpsPort = freePort();
        QDir().mkpath(prefix + "/tmp");
        const QString conf = QStringLiteral("daemon off;\n"
                                            "worker_processes 2;\n"
                                            "pid %1/nginx.pid;\n"
                                            "error_log %1/error.log warn;\n"
                                            "events { worker_connections 4096; }\n"
                                            "http {\n"
                                            "  log_format conn '$connection $status $body_bytes_sent';\n"
                                            "  access_log %1/access.log conn;\n"
                                            "  default_type application/octet-stream;\n"
                                            "  sendfile on;\n"
                                            "  keepalive_requests 1000000;\n"
                                            "  keepalive_timeout 300s;\n"
                                            "  client_body_temp_path %1/tmp/body;\n"
                                            "  proxy_temp_path %1/tmp/proxy;\n"
                                            "  fastcgi_temp_path %1/tmp/fastcgi;\n"
                                            "  uwsgi_temp_path %1/tmp/uwsgi;\n"
                                            "  scgi_temp_path %1/tmp/scgi;\n"
                                            "  server {\n"
                                            "    listen 127.0.0.1:%2;\n"
                                            "    listen 127.0.0.1:%3 ssl;\n"
                                            "    ssl_certificate %1/cert.pem;\n"
                                            "    ssl_certificate_key %1/key.pem;\n"
                                            "    root %1/www;\n"
                                            "    location /gz/ { gzip_static always; }\n"
                                            "  }\n"
                                            "}\n")
                                 .arg(prefix)
                                 .arg(httpPort)
                                 .arg(httpsPort);
        if (!writeFile(prefix + "/nginx.conf", conf.toUtf8()))
            return false;
        accessLog = prefix + "/access.log";
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, { "-p", prefix, "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log" });
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && process.state() == QProcess::Running) {
            if (canConnect(httpPort) && canConnect(httpsPort))
                return true;
            QThread::msleep(20);
        }
        QFile log(prefix + "/error.log");
        log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "nginx did not start:\n%s\n", log.readAll().constData());
        return false;
    }
    ~Nginx()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    // The number of connections that served the requests logged since the last call.
    int newConnections()
    {
        QFile log(accessLog);
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        log.seek(logOffset);
        std::set<QByteArray> connections;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                connections.insert(line.split(' ').first());
        }
        logOffset = log.pos();
        return int(connections.size());
    }
    quint16 httpPort = 0;
    quint16 httpsPort = 0;

private:
    QProcess process;
    QString accessLog;
    qint64 logOffset = 0;
};

struct Outcome
{
    double seconds = -1; // -1: failed
    double peakMb = -1;
    int connections = -1;
    QString error;
};

// VmHWM of a process in kB, or -1.
long peakKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QString jsString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

class Bench
{
public:
    QString work;
    QString programFolder;
    QString source;
    qint64 size = 0;
    QString certificate;
    QString trustFolder; // /etc/ssl/certs as the engine sees it, when a namespace can be had
    bool ownNamespace = false;
    QString curl;
    Nginx *nginx = nullptr;

    // The engine runs the script; it writes "ok <ms>" or "error <text>" to
    // the result file, and the time it gives counts from the call to its end.
    // expected: the file the result must equal (the served one when empty).
    Outcome engine(const QString &call, const QString &target, bool polls, const QString &expected = QString())
    {
        const QString wanted = expected.isEmpty() ? source : expected;
        Outcome outcome;
        const QString result = work + "/result.txt";
        QFile::remove(result);
        QFile::remove(target);
        const QString script
            = QStringLiteral("var target = %1, size = %2, result = %3;\n"
                             "var ended = false;\n"
                             "function end(text) {\n"
                             "    if (ended) return;\n"
                             "    ended = true;\n"
                             "    FileUtils.writeText(result, text);\n"
                             "    setTimeout(this, function () { quit(); }, 2000);\n"
                             "}\n"
                             "var h = new Http();\n"
                             "h.OnErrorHappend.connect(this, function (e) { end('error ' + e.Content); });\n"
                             "h.add_Finished(this, function (e) {\n"
                             "    end(e.ErrorCode == 0 ? 'ok ' + (new Date().getTime() - t0) : 'error ' + e.ErrorCode "
                             "+ ' ' + e.Content);\n"
                             "});\n"
                             "%4"
                             "var t0 = new Date().getTime();\n"
                             "%5;\n")
                  .arg(jsString(target))
                  .arg(QFileInfo(wanted).size())
                  .arg(jsString(result))
                  .arg(polls ? QStringLiteral("var poll = setInterval(this, function () {\n"
                                              "    if (FileUtils.getFileSize(target) == size) {\n"
                                              "        poll.clearInterval();\n"
                                              "        end('ok ' + (new Date().getTime() - t0));\n"
                                              "    }\n"
                                              "}, 2);\n")
                             : QString())
                  .arg(call);
        // Scripts come from packages only: a fresh one for each run.
        const QString stage = work + "/stage";
        QDir().mkpath(stage + "/resource/benchhttp");
        writeFile(stage + "/resource/benchhttp/transfer.js", script.toUtf8());
        const QString package = programFolder + "/benchhttp.rap";
        QFile::remove(package);
        QProcess pack;
        pack.setWorkingDirectory(stage);
        pack.start(QStringLiteral(VESK_SEVENZIP), { "a", "-t7z", "-ms=off", "-bd", "-y", package, "resource" });
        if (!pack.waitForFinished(60000) || pack.exitCode() != 0) {
            outcome.error = "cannot pack the script";
            return outcome;
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!ownNamespace) {
            env.insert("SSL_CERT_FILE", certificate);
            env.insert("CURL_CA_BUNDLE", certificate);
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString vesk = programFolder + "/vesk";
        // -getParams: run the script once without keeping it as the start page.
        const QStringList arguments { "-getParams", "benchhttp/transfer.js" };
        if (ownNamespace) {
            // unshare and sh exec in turn: the process measured is the engine.
            process.start("unshare",
                QStringList { "-m", "--propagation", "private", "sh", "-c",
                    "mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"", trustFolder, vesk }
                    + arguments);
        } else {
            process.start(vesk, arguments);
        }
        if (!process.waitForStarted(10000)) {
            outcome.error = "the engine did not start";
            return outcome;
        }
        const qint64 pid = process.processId();
        long peak = -1;
        QElapsedTimer clock;
        clock.start();
        QByteArray text;
        while (clock.elapsed() < 600000) {
            peak = std::max(peak, peakKb(pid));
            if (QFileInfo::exists(result)) {
                peak = std::max(peak, peakKb(pid));
                QFile file(result);
                file.open(QIODevice::ReadOnly);
                text = file.readAll();
                break;
            }
            if (process.waitForFinished(5))
                break;
        }
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (text.startsWith("ok ")) {
            outcome.seconds = text.mid(3).toDouble() / 1000.0;
            outcome.peakMb = peak > 0 ? peak / 1024.0 : -1;
            if (!sameFiles(wanted, target)) {
                outcome.seconds = -1;
                outcome.error = "the file differs from the served one";
            }
        } else {
            outcome.error = text.isEmpty()
                ? QStringLiteral("no result; engine output: %1").arg(QString::fromLocal8Bit(process.readAll()))
                : QString::fromLocal8Bit(text);
            // The engine's log says why a script failed.
            QFile log(programFolder + "/data/vesk.elf");
            if (log.open(QIODevice::ReadOnly))
                outcome.error += " | log: " + QString::fromUtf8(log.readAll().right(600));
        }
        outcome.connections = nginx->newConnections();
        QFile::remove(target);
        return outcome;
    }

    // The update package download as the update copy runs it: the download
    // manager, from the call until the file is in place.
    Outcome updateDownload(const QString &url)
    {
        Outcome outcome;
        const QString folder = work + "/update";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QElapsedTimer clock;
        clock.start();
        QString report;
        {
            HttpDownload download;
            QObject::connect(&download, &HttpDownload::senddownloadinfo,
                [&report](const QString &text, qint64, qint64, qint64) { report = text; });
            download.append(url, folder, 1);
            download.start(false);
        }
        const double elapsed = clock.nsecsElapsed() / 1e9;
        const QString target = folder + "/" + QUrl(url).fileName();
        if (report != QLatin1String("Noerror"))
            outcome.error = report;
        else if (!sameFiles(source, target))
            outcome.error = "the file differs from the served one";
        else
            outcome.seconds = elapsed;
        outcome.connections = nginx->newConnections();
        QDir(folder).removeRecursively();
        return outcome;
    }

    // One GET into a file; the time is curl's own, without its start. With
    // durable, the fsync of the file that follows counts too; with expected
    // (a file the answer decodes to), curl asks for a compressed answer.
    Outcome curlWhole(const QString &url, bool durable = false, const QString &expected = QString())
    {
        const QString target = work + "/curl.bin";
        QFile::remove(target);
        QProcess process;
        QStringList arguments { "--no-progress-meter", "-sS", "--fail", "--cacert", certificate, "-o", target, "-w",
            "%{time_total}", url };
        if (!expected.isEmpty())
            arguments.prepend("--compressed");
        process.start(curl, arguments);
        Outcome outcome;
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            outcome.error = QStringLiteral("curl ended with %1: %2")
                                .arg(process.exitCode())
                                .arg(QString::fromLocal8Bit(process.readAllStandardError().left(400)));
        } else {
            outcome.seconds = process.readAllStandardOutput().toDouble();
            if (durable) {
                QElapsedTimer clock;
                clock.start();
                const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY);
                if (fd < 0 || ::fsync(fd) != 0)
                    outcome.error = "cannot sync curl's file";
                if (fd >= 0)
                    ::close(fd);
                outcome.seconds += clock.nsecsElapsed() / 1e9;
            }
            if (!sameFiles(expected.isEmpty() ? source : expected, target)) {
                outcome.seconds = -1;
                outcome.error = "curl's file differs from the served one";
            }
        }
        outcome.connections = nginx->newConnections();
        QFile::remove(target);
        return outcome;
    }

    static bool sameFiles(const QString &one, const QString &other)
    {
        QFile a(one), b(other);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
            return false;
        while (!a.atEnd()) {
            if (a.read(1 << 20) != b.read(1 << 20))
                return false;
        }
        return true;
    }
};

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One measured transfer over the runs: the median time and what went wrong.
struct Series
{
    std::vector<double> seconds;
    std::vector<double> peaks;
    std::vector<int> connections;
    QStringList errors;
    void add(const Outcome &o)
    {
        seconds.push_back(o.seconds);
        if (o.peakMb > 0)
            peaks.push_back(o.peakMb);
        if (o.connections >= 0)
            connections.push_back(o.connections);
        if (!o.error.isEmpty())
            errors << o.error;
    }
    double time() const { return median(seconds); }
    double peak() const { return peaks.empty() ? -1 : *std::max_element(peaks.begin(), peaks.end()); }
    QString connectionText() const
    {
        if (connections.empty())
            return "-";
        return QString::number(*std::max_element(connections.begin(), connections.end()));
    }
};

QString secondsText(double s)
{
    return s < 0 ? QStringLiteral("failed") : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

// A row: what is compared, the two figures, their ratio and the goal.
void row(const char *name, const QString &first, const QString &second, double ratio, const QString &goal, bool met)
{
    std::printf("%-46s %11s %11s %7s  %-14s %s\n", name, qPrintable(first), qPrintable(second),
        ratio < 0 ? "-" : qPrintable(QString::number(ratio, 'f', 2)), qPrintable(goal),
        ratio < 0 ? "no figure" : (met ? "met" : "NOT met"));
}

// allowanceMs: time the transfer may take on top of the ratio, for a
// request curl does not make (the size request of a download: one round trip).
void timeRow(const char *name, const Series &mine, const Series &theirs, double goal, int allowanceMs = 0)
{
    const double a = mine.time(), b = theirs.time();
    const double ratio = a > 0 && b > 0 ? a / b : -1;
    const QString goalText = allowanceMs > 0 ? QStringLiteral("<= %1x+%2ms").arg(goal, 0, 'f', 2).arg(allowanceMs)
                                             : QStringLiteral("<= %1x").arg(goal, 0, 'f', 2);
    row(name, secondsText(a), secondsText(b), ratio, goalText, ratio > 0 && a <= goal * b + allowanceMs / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = envInt("VESK_BENCH_HTTP_MB", 200);
    const int delayMs = envInt("VESK_BENCH_HTTP_DELAY_MS", 20);
    const int runs = envInt("VESK_BENCH_HTTP_RUNS", 3);

    const QString nginxProgram = QStandardPaths::findExecutable("nginx", { "/usr/sbin", "/usr/local/sbin" }).isEmpty()
        ? QStandardPaths::findExecutable("nginx")
        : QStandardPaths::findExecutable("nginx", { "/usr/sbin", "/usr/local/sbin" });
    Bench bench;
    bench.curl = QStandardPaths::findExecutable("curl");
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (nginxProgram.isEmpty() || bench.curl.isEmpty() || openssl.isEmpty()) {
        std::printf("bench_httpfile: needs nginx (nginx-light), curl and openssl; skipped\n");
        return 0;
    }

    QTemporaryDir dir;
    const QString work = dir.path();
    // nginx's workers run as nobody when the bench runs as root.
    QFile::setPermissions(work, QFile::permissions(work) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    bench.work = work;
    bench.size = qint64(megabytes) * 1000 * 1000;
    QDir().mkpath(work + "/www");
    bench.source = work + "/www/big.bin";
    {
        // Bytes that do not repeat at any range's step.
        QFile file(bench.source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 state = 2463534242u;
        for (qint64 written = 0; written < bench.size; written += block.size()) {
            for (int i = 0; i < block.size(); ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                block[i] = char(state);
            }
            file.write(block.constData(), std::min<qint64>(block.size(), bench.size - written));
        }
    }

    // The same size in long runs of zeros, each 64 KB numbered: served only
    // gzip-compressed (about 1000:1), so that a piece of 16 KB on the wire
    // stands for megabytes.
    const QString runsFile = work + "/runs.bin";
    {
        QDir().mkpath(work + "/www/gz");
        QFile file(runsFile);
        file.open(QIODevice::WriteOnly);
        gzFile coded = gzopen(QFile::encodeName(work + "/www/gz/runs.bin.gz").constData(), "wb6");
        QByteArray block(1 << 16, '\0');
        for (qint64 written = 0, n = 0; written < bench.size; written += block.size(), ++n) {
            const QByteArray number = QByteArray::number(n);
            memcpy(block.data(), number.constData(), size_t(number.size()));
            const int length = int(std::min<qint64>(block.size(), bench.size - written));
            file.write(block.constData(), length);
            gzwrite(coded, block.constData(), unsigned(length));
        }
        gzclose(coded);
    }

    bench.certificate = work + "/cert.pem";
    QByteArray hash;
    if (!runTool(openssl,
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", work + "/key.pem", "-out", bench.certificate })
        || !runTool(openssl, { "x509", "-hash", "-noout", "-in", bench.certificate }, &hash))
        return 0;
    bench.trustFolder = work + "/trust";
    QDir().mkpath(bench.trustFolder);
    QFile::copy(bench.certificate, bench.trustFolder + "/" + QString::fromLatin1(hash.trimmed()) + ".0");
    QFile::copy(bench.certificate, bench.trustFolder + "/ca-certificates.crt");
    bench.ownNamespace = geteuid() == 0 && !QStandardPaths::findExecutable("unshare").isEmpty()
        && runTool("unshare",
            { "-m", "--propagation", "private", "sh", "-c", "mount --bind \"$0\" /etc/ssl/certs", bench.trustFolder });

    // A program folder of its own: the engine, its libraries and packages, and the bench script package.
    bench.programFolder = work + "/program";
    QDir().mkpath(bench.programFolder);
    const QString engineBuild = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VESK_BIN_DIR "/vesk");
    const QString engineFolder = QFileInfo(engineBuild).absolutePath();
    QFile::copy(engineBuild, bench.programFolder + "/vesk");
    QFile::setPermissions(
        bench.programFolder + "/vesk", QFile::permissions(bench.programFolder + "/vesk") | QFileDevice::ExeOwner);
    QFile::copy(engineFolder + "/lib.rap", bench.programFolder + "/lib.rap");
    for (const QString &library : QDir(engineFolder).entryList({ "libvesk_*.so" }, QDir::Files))
        QFile::copy(engineFolder + "/" + library, bench.programFolder + "/" + library);

    Nginx nginx;
    if (!nginx.start(work, nginxProgram))
        return 0;
    bench.nginx = &nginx;
    DelayRelay plainRelay(nginx.httpPort, delayMs);
    DelayRelay secureRelay(nginx.httpsPort, delayMs);
    const QString path = "/big.bin";
    const QString slowHttp = QStringLiteral("http://127.0.0.1:%1%2").arg(plainRelay.port).arg(path);
    const QString slowHttps = QStringLiteral("https://127.0.0.1:%1%2").arg(secureRelay.port).arg(path);
    const QString local = QStringLiteral("http://127.0.0.1:%1%2").arg(nginx.httpPort).arg(path);
    const QString slowGzip = QStringLiteral("http://127.0.0.1:%1/gz/runs.bin").arg(plainRelay.port);
    const QString fetched = work + "/fetched.bin";
    const QString downloads = work + "/downloads";

    auto getFile = [&](const QString &url) {
        return bench.engine(QStringLiteral("h.getFile(%1, target)").arg(jsString(url)), fetched, true);
    };
    auto downloadFile = [&](const QString &url) {
        return bench.engine(QStringLiteral("h.downloadFile(%1, %2, {}, 1)").arg(jsString(url), jsString(downloads)),
            downloads + path, false);
    };

    // The update download runs here: it trusts the bench's certificate
    // through the variables the HTTP library reads.
    qputenv("SSL_CERT_FILE", bench.certificate.toLocal8Bit());
    qputenv("CURL_CA_BUNDLE", bench.certificate.toLocal8Bit());

    Series getHttp, getHttps, curlHttp, curlHttps, updateHttp, updateHttps, download, curlDurable, getLocal, curlLocal,
        getGzip, curlGzip;
    // Progress goes to stderr: a pass over the relay takes minutes.
    auto step = [](Series &series, const char *name, const std::function<Outcome()> &transfer) {
        std::fprintf(stderr, "%s ...", name);
        const Outcome outcome = transfer();
        std::fprintf(stderr, " %s\n", qPrintable(secondsText(outcome.seconds)));
        series.add(outcome);
    };
    for (int run = 0; run < runs; ++run) {
        step(getHttp, "getFile http", [&] { return getFile(slowHttp); });
        step(curlHttp, "curl -o http", [&] { return bench.curlWhole(slowHttp); });
        step(updateHttp, "update download http", [&] { return bench.updateDownload(slowHttp); });
        step(getHttps, "getFile https", [&] { return getFile(slowHttps); });
        step(curlHttps, "curl -o https", [&] { return bench.curlWhole(slowHttps); });
        step(updateHttps, "update download https", [&] { return bench.updateDownload(slowHttps); });
        step(download, "downloadFile http", [&] { return downloadFile(slowHttp); });
        step(curlDurable, "curl -o http, fsync", [&] { return bench.curlWhole(slowHttp, true); });
        step(getLocal, "localhost getFile", [&] { return getFile(local); });
        step(curlLocal, "localhost curl -o", [&] { return bench.curlWhole(local); });
        step(getGzip, "getFile gzip", [&] {
            return bench.engine(
                QStringLiteral("h.getFile(%1, target)").arg(jsString(slowGzip)), fetched, true, runsFile);
        });
        step(curlGzip, "curl --compressed -o", [&] { return bench.curlWhole(slowGzip, false, runsFile); });
    }

    double load[3] = { -1, -1, -1 };
    getloadavg(load, 3);
    std::printf("\n%d MB file from nginx; relay adds %d ms each way (%d ms per round trip); %d run(s), median;\n"
                "load average at the end %.2f %.2f %.2f. Engine trusts the bench's certificate %s.\n"
                "Engine: %s; its times run from the script's call until the file is in place.\n\n",
        megabytes, delayMs, 2 * delayMs, runs, load[0], load[1], load[2],
        bench.ownNamespace ? "through its own /etc/ssl/certs" : "only if it honours SSL_CERT_FILE",
        qPrintable(QFileInfo(engineBuild).absoluteFilePath()));
    std::printf("%-46s %11s %11s %7s  %-14s %s\n", "", "vesk", "curl", "ratio", "goal", "");
    // Downloads ask for the size first: one round trip more than curl.
    const int roundTripMs = 2 * delayMs;
    timeRow("Http.getFile over http vs curl -o", getHttp, curlHttp, 1.15, roundTripMs);
    timeRow("Http.getFile over https vs curl -o", getHttps, curlHttps, 1.15, roundTripMs);
    timeRow("update download over http vs curl -o", updateHttp, curlHttp, 1.15, roundTripMs);
    timeRow("update download over https vs curl -o", updateHttps, curlHttps, 1.15, roundTripMs);
    timeRow("Http.downloadFile vs curl -o and fsync", download, curlDurable, 1.25);
    {
        const double mb = bench.size / 1e6;
        const double a = getLocal.time(), b = curlLocal.time();
        const double ratio = a > 0 && b > 0 ? b / a : -1;
        row("localhost, no delay: getFile vs curl -o (MB/s)",
            a > 0 ? QStringLiteral("%1 MB/s").arg(mb / a, 0, 'f', 0) : QStringLiteral("failed"),
            b > 0 ? QStringLiteral("%1 MB/s").arg(mb / b, 0, 'f', 0) : QStringLiteral("failed"), ratio, ">= 0.80x",
            ratio >= 0.8);
    }
    {
        const double peak = getHttp.peak();
        std::printf("%-46s %11s %11s %7s  %-14s %s\n", "peak memory (VmHWM) of the engine, getFile http",
            peak > 0 ? qPrintable(QStringLiteral("%1 MB").arg(peak, 0, 'f', 1)) : "failed", "", "", "< 40 MB",
            peak < 0 ? "no figure" : (peak < 40 ? "met" : "NOT met"));
        const double peakLocal = getLocal.peak();
        if (peakLocal > 0)
            std::printf("%-46s %11s\n", "  the same, localhost getFile",
                qPrintable(QStringLiteral("%1 MB").arg(peakLocal, 0, 'f', 1)));
    }
    timeRow("gzip: getFile vs curl --compressed -o", getGzip, curlGzip, 1.25);
    {
        const double peak = getGzip.peak();
        std::printf("%-46s %11s %11s %7s  %-14s %s\n", "peak memory (VmHWM) of the engine, getFile gzip",
            peak > 0 ? qPrintable(QStringLiteral("%1 MB").arg(peak, 0, 'f', 1)) : "failed", "", "", "< 40 MB",
            peak < 0 ? "no figure" : (peak < 40 ? "met" : "NOT met"));
    }
    std::printf("\nconnections nginx saw: getFile http %s, https %s; update download http %s, https %s; "
                "downloadFile %s; curl -o %s; localhost getFile %s; getFile gzip %s\n",
        qPrintable(getHttp.connectionText()), qPrintable(getHttps.connectionText()),
        qPrintable(updateHttp.connectionText()), qPrintable(updateHttps.connectionText()),
        qPrintable(download.connectionText()), qPrintable(curlHttp.connectionText()),
        qPrintable(getLocal.connectionText()), qPrintable(getGzip.connectionText()));
    const std::pair<const char *, const Series *> all[] = { { "getFile http", &getHttp },
        { "getFile https", &getHttps }, { "curl -o http", &curlHttp }, { "curl -o https", &curlHttps },
        { "update download http", &updateHttp }, { "update download https", &updateHttps },
        { "downloadFile", &download }, { "curl -o and fsync", &curlDurable }, { "localhost getFile", &getLocal },
        { "localhost curl -o", &curlLocal }, { "getFile gzip", &getGzip }, { "curl --compressed -o", &curlGzip } };
    for (const auto &entry : all) {
        for (const QString &error : entry.second->errors)
            std::printf("%s failed: %s\n", entry.first, qPrintable(error.left(800)));
    }
    return 0;
}
