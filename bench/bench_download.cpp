// Downloads a 50 MB file over loopback three ways: through the ranged
// download engine (one streamed request), with one plain GET through
// QNetworkAccessManager, and with curl when it is installed. Every run
// writes the file to disk. The server is a small HTTP/1.1 keep-alive server
// on threads of its own, so that it does not share the client's event loop.

#include "net/httpdownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 52,428,800 bytes; every download way is judged successful only when its file has exactly this
// size.
const qint64 FileSize = 50 * 1024 * 1024;
const int Runs = 5;

class LoopbackServer
{
public:
    explicit LoopbackServer(const QByteArray &body)
        : body(body)
    {
        // The zeroed address leaves the port at 0, so bind takes a free port, which getsockname
        // then reads back into port.
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener, 64);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        // The acceptor thread starts only after port is set.
        acceptor = std::thread([this] { acceptLoop(); });
    }
    // Shutting down and closing the listener makes the blocked accept fail, so acceptLoop returns.
    // The acceptor is joined before connections is walked, because only that thread adds to the
    // vector. Each connection thread ends when its client closes the socket or a write fails.
    ~LoopbackServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        acceptor.join();
        for (std::thread &t : connections)
            t.join();
    }
    int port = 0;

private:
    void acceptLoop()
    {
        while (!stopping) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            int one = 1;
            // TCP_NODELAY sends the short header without waiting to merge it with later data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Reads until a blank line ends a request head and answers it. Bytes past the head stay in
    // pending for the next request on the same connection. A read of zero or an error closes the
    // socket and ends the thread.
    void serve(int fd)
    {
        std::string pending;
        char chunk[8192];
        for (;;) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                pending.append(chunk, size_t(n));
            }
            const std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            // A HEAD request gets the same headers, including the length, but no body.
            const bool isHead = head.compare(0, 5, "HEAD ") == 0;
            qint64 from = 0, to = body.size() - 1;
            bool ranged = false;
            const size_t range = head.find("\r\nRange: bytes=");
            if (range != std::string::npos) {
                ranged = true;
                // The 15 characters skip "\r\nRange: bytes=". For "bytes=1048576-2097151" the
                // answer is 206 with Content-Length 1048576. For "bytes=100-" the second number is
                // not read, so to keeps the last byte. The end is cut to the body's last byte.
                std::sscanf(head.c_str() + range + 15, "%lld-%lld", &from, &to);
                to = std::min<qint64>(to, body.size() - 1);
            }
            std::string answer = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            answer += "Content-Length: " + std::to_string(to - from + 1) + "\r\n";
            if (ranged)
                answer += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/"
                    + std::to_string(body.size()) + "\r\n";
            answer += "Content-Type: application/octet-stream\r\n\r\n";
            if (!sendAll(fd, answer.data(), answer.size())
                || (!isHead && !sendAll(fd, body.constData() + from, size_t(to - from + 1)))) {
                close(fd);
                return;
            }
        }
    }
    // write may send only part of the buffer, so it loops until all is sent; any zero or negative
    // result fails the answer.
    static bool sendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    QByteArray body;
    int listener = -1;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    std::vector<std::thread> connections;
};

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The earlier file is removed so the size check sees only this run. The timer covers the manager's
// construction. The last text of senddownloadinfo must be "Noerror" and the file must be complete,
// or the run counts as -1.
double rangeEngine(const QString &url, const QString &folder)
{
    QFile::remove(folder + "/big.bin");
    QElapsedTimer timer;
    timer.start();
    HttpDownload manager;
    QString outcome;
    QObject::connect(&manager, &HttpDownload::senddownloadinfo,
        [&outcome](const QString &text, qint64, qint64, qint64) { outcome = text; });
    manager.append(url, folder, 1);
    manager.start(false);
    const double elapsed = seconds(timer);
    if (outcome != QLatin1String("Noerror") || QFileInfo(folder + "/big.bin").size() != FileSize) {
        std::fprintf(stderr, "range engine failed: %s\n", qPrintable(outcome));
        return -1;
    }
    return elapsed;
}

// Each readyRead chunk goes to disk as it arrives, and the last readAll after finished writes
// whatever is left. The request asks for an uncompressed body, so the byte count can match
// FileSize.
double plainGet(const QString &url, const QString &folder)
{
    QFile file(folder + "/plain.bin");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QElapsedTimer timer;
    timer.start();
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QIODevice::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    file.write(reply->readAll());
    file.close();
    const double elapsed = seconds(timer);
    delete reply;
    if (file.size() != FileSize) {
        std::fprintf(stderr, "plain GET failed\n");
        return -1;
    }
    return elapsed;
}

// curl is run silent and writes to curl.bin; the wait has no timeout, and only the file's size
// decides success.
double curlGet(const QString &curl, const QString &url, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(curl, { "-s", "-o", folder + "/curl.bin", url });
    process.waitForFinished(-1);
    const double elapsed = seconds(timer);
    if (QFileInfo(folder + "/curl.bin").size() != FileSize)
        return -1;
    return elapsed;
}

// Returns the lowest value, or -1 when no run was made.
double best(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values.front();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Byte i is the low 8 bits of i·131 + i/512. For example, i = 1 gives 131, and i = 512 gives
    // 67073, whose low byte is 1.
    QByteArray body(int(FileSize), Qt::Uninitialized);
    for (qint64 i = 0; i < FileSize; ++i)
        body[int(i)] = char(i * 131 + (i >> 9));
    LoopbackServer server(body);
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.port);
    QTemporaryDir folder;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

    std::vector<double> engine, plain, viaCurl;
    // The three ways alternate within each run, against the same server and folder.
    for (int run = 0; run < Runs; ++run) {
        engine.push_back(rangeEngine(url, folder.path()));
        plain.push_back(plainGet(url, folder.path()));
        if (!curl.isEmpty())
            viaCurl.push_back(curlGet(curl, url, folder.path()));
    }
    // Sizes are in MiB, so mb is 50.0. The last column is the plain GET's time over this one: 0.5
    // s against 0.25 s prints 2.00 and 200 MB/s.
    const double mb = FileSize / 1048576.0;
    const double p = best(plain);
    auto line = [&](const char *name, double t) {
        std::printf("%-44s %8.1f ms  %8.1f MB/s  %5.2f of the plain GET\n", name, t * 1000, mb / t, p / t);
    };
    std::printf("50 MB over loopback, best of %d runs\n", Runs);
    line("download engine", best(engine));
    line("one plain GET (QNetworkAccessManager)", p);
    if (!curl.isEmpty())
        line("curl", best(viaCurl));
    else
        std::printf("curl: not installed\n");
    return 0;
}
