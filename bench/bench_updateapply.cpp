// Applies a 2,000-file, 100 MB update over an installation that holds the
// older version of every file, once through the apply that the "-update"
// copy runs (every file written aside and synced, then renamed into place,
// with a journal) and once with `cp -r` of the same tree. Each way runs over
// a fresh copy of the installation; the median of three runs is reported.

#include "update/fileoperate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const int Folders = 40;
const int FilesPerFolder = 50;
const int FileSize = 50 * 1024 + 1024; // 2,000 files of 51 KB: 100 MB

void writeTree(const QString &root, char fill)
{
    QByteArray bytes(FileSize, fill);
    for (int f = 0; f < Folders; ++f) {
        const QString folder = root + QStringLiteral("/part%1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < FilesPerFolder; ++i) {
            bytes[0] = char(i);
            QFile file(folder + QStringLiteral("/file%1.bin").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
    }
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString installation = work.filePath(QStringLiteral("installation"));
    const QString update = work.filePath(QStringLiteral("update"));
    writeTree(installation, 'o');
    writeTree(update, 'n');
    QDir::setCurrent(work.path());

    QVector<qint64> applyMs;
    QVector<qint64> copyMs;
    QVector<qint64> syncedCopyMs;
    for (int round = 0; round < 3; ++round) {
        const QString target = work.filePath(QStringLiteral("target"));
        QDir(target).removeRecursively();
        run(QStringLiteral("cp"), { QStringLiteral("-r"), installation, target });
        run(QStringLiteral("sync"), {});
        QElapsedTimer clock;
        clock.start();
        FileOperate operate;
        if (!operate.copyFolder(QDir(update), QDir(target), false, {})) {
            std::fprintf(stderr, "apply failed\n");
            return 1;
        }
        applyMs.append(clock.elapsed());

        QDir(target).removeRecursively();
        run(QStringLiteral("cp"), { QStringLiteral("-r"), installation, target });
        run(QStringLiteral("sync"), {});
        clock.restart();
        run(QStringLiteral("cp"), { QStringLiteral("-r"), update + QStringLiteral("/."), target });
        copyMs.append(clock.elapsed());
        // The apply makes its files durable; cp -r leaves them in the cache.
        run(QStringLiteral("sync"), {});
        syncedCopyMs.append(clock.elapsed());
    }
    const qint64 apply = median(applyMs);
    const qint64 copy = median(copyMs);
    std::printf("update apply: %d files, %.0f MB\n", Folders * FilesPerFolder,
        double(Folders * FilesPerFolder) * FileSize / (1024.0 * 1024.0));
    std::printf("  apply (aside, synced, renamed): %lld ms\n", static_cast<long long>(apply));
    std::printf("  cp -r:                          %lld ms\n", static_cast<long long>(copy));
    std::printf("  cp -r, then sync:               %lld ms\n", static_cast<long long>(median(syncedCopyMs)));
    std::printf("  ratio apply / cp -r:            %.2f\n", copy > 0 ? double(apply) / double(copy) : 0.0);
    return 0;
}
