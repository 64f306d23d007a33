// Reads 2,000 small scripts through the resource loader from one package and,
// for comparison, the same files from a folder.

#include "core/resourceloader.h"
#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int memberCount = 2000;
// Reading out of package order walks the package from its start each time,
// so fewer members are enough to show the cost.
const int scatteredCount = 200;

QString memberName(int i)
{
    return QStringLiteral("benchrl/f%1.js").arg(i, 4, 10, QLatin1Char('0'));
}

QByteArray content(int i)
{
    return "// script " + QByteArray::number(i) + "\nvar value" + QByteArray::number(i) + " = "
        + QByteArray::number(i * 7) + ";\n" + QByteArray("function f() { return 1; }\n").repeated(4);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir stage;
    const QString root = stage.path() + "/resource";
    QDir().mkpath(root + "/benchrl");
    // The second half of the package is read in scattered order.
    for (int i = 0; i < 2 * memberCount; ++i) {
        QFile file(root + "/" + memberName(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content(i)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    QProcess pack;
    pack.setWorkingDirectory(stage.path());
    pack.start("7zz", { "a", "-t7z", "-ms=off", "-bd", "-y", stage.path() + "/benchrl.rap", "resource" });
    if (!pack.waitForFinished(-1) || pack.exitCode() != 0) {
        std::fprintf(stderr, "7zz failed: %s\n", pack.readAll().constData());
        return 1;
    }
    // Packages are looked up in the program folder.
    const QString package = FileUtils::appFilePath("benchrl.rap");
    QFile::remove(package);
    if (!QFile::copy(stage.path() + "/benchrl.rap", package)) {
        std::fprintf(stderr, "cannot place %s\n", qPrintable(package));
        return 1;
    }

    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < memberCount; ++i)
        bytes += ResourceLoader::loadResource(memberName(i)).size();
    const qint64 packageNs = timer.nsecsElapsed();

    // Scripts are not asked for in package order; a scattered order makes the
    // reader walk the package again now and then.
    timer.restart();
    for (int i = 0; i < scatteredCount; ++i)
        bytes += ResourceLoader::loadResource(memberName(memberCount + (i * 7919) % memberCount)).size();
    const qint64 scatteredNs = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < memberCount; ++i)
        bytes += ResourceLoader::loadResource(memberName(i)).size();
    const qint64 cachedNs = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < memberCount; ++i) {
        QFile file(root + "/" + memberName(i));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    const qint64 folderNs = timer.nsecsElapsed();
    QFile::remove(package);

    std::printf("%d members in order, %d scattered, %lld bytes read in all\n", memberCount, scatteredCount,
        static_cast<long long>(bytes));
    std::printf(
        "package through loader: %9.2f ms (%.1f us per member)\n", packageNs / 1e6, packageNs / 1e3 / memberCount);
    std::printf("same, scattered order:  %9.2f ms (%.1f us per member)\n", scatteredNs / 1e6,
        scatteredNs / 1e3 / scatteredCount);
    std::printf("loader cache hits:      %9.2f ms\n", cachedNs / 1e6);
    std::printf("plain files in folder:  %9.2f ms (%.1f us per file)\n", folderNs / 1e6, folderNs / 1e3 / memberCount);
    std::printf("package / folder ratio: %9.1f\n", double(packageNs) / double(folderNs));
    return 0;
}
