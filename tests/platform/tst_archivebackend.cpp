// Members read from a package in any order, with the program going idle in
// between (which lets the package's reader go), come out whole.

#include "platform/archivebackend.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include "testfiles.h"

namespace {

const char package[] = VESK_FIXTURE_RAP_DIR "/rltest.rap";

// The member's bytes, or a text that names the step that failed.
QByteArray readMember(const QString &member, const QString &logPath)
{
    quint64 size = 0;
    if (ArchiveBackend::extractFile({ "l", package, member }, logPath, &size, nullptr, 0) != 0)
        return "<no size>";
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint64 count = 0;
    if (ArchiveBackend::extractFile({ "x", package, member }, logPath, &count, bytes.data(), size) != 0)
        return "<not read>";
    bytes.resize(int(count));
    return bytes;
}

} // namespace

class TestArchiveBackend : public QObject
{
    Q_OBJECT
private slots:
    void membersReadAcrossIdleTimes()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("archive.log");
        QStringList names = { "empty.txt", "bom_only.txt", "bom_text.txt", "gbk.txt", "hello.js", "sub/cache.js",
            "sub/later.js", "sub/t1.js", "sub/t2.js", "utf8.txt" };
        // Forwards, backwards, and skipping about, idle after every other read.
        QStringList order = names;
        std::reverse(names.begin(), names.end());
        order += names;
        order += { "sub/t1.js", "gbk.txt", "utf8.txt", "hello.js" };
        for (int i = 0; i < order.size(); ++i) {
            const QString &name = order.at(i);
            QCOMPARE(readMember("resource/rltest/" + name, log), readFile(VESK_FIXTURE_DIR "/raps/rltest/" + name));
            if (i % 2)
                QCoreApplication::sendPostedEvents();
        }
    }
};

QTEST_GUILESS_MAIN(TestArchiveBackend)
#include "tst_archivebackend.moc"
