/*
 * Recognizes the update-folder tails of a path, orders dotted version names numerically, and reads
 * and writes the record of the last installed version. installationFolder and isVersionFolder
 * share one anchored pattern, which they consult only after a cheap substring test. The record is
 * two key=value lines kept beside data/update.
 */
#include "core/updatepaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

const QLatin1String updateFolderPart("/data/update");
// Beside the update folder, which the clean-up removes, and out of any
// package's reach (packages bring nothing under "data").
const QLatin1String installedRecord("/data/installedVersion");

const QRegularExpression &updateTail()
{
    // Group 1 is "/<product>" and optional group 2 is "/<version>", and the tail must end the
    // path: "/opt/app/data/update/p/1.2" matches with group 2 "/1.2".
    static const QRegularExpression tail(QStringLiteral("/data/update(/[^/]+(/[^/]+)?)?/?$"));
    return tail;
}

// Every start asks where the installation is; a path without the update
// folder in it is answered without compiling the pattern, which would map
// the regular-expression compiler's pages for the rest of the run.
bool mayBeInUpdateFolder(const QString &path)
{
    return path.contains(updateFolderPart);
}

} // namespace

QString UpdatePaths::installationFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (!mayBeInUpdateFolder(clean))
        return clean;
    const QRegularExpressionMatch match = updateTail().match(clean);
    if (!match.hasMatch())
        return clean;
    // capturedStart is where "/data/update" begins, so "/opt/app/data/update/p" gives "/opt/app";
    // a tail at the root, "/data/update", leaves nothing and is answered as "/".
    const QString installation = clean.left(match.capturedStart());
    return installation.isEmpty() ? QStringLiteral("/") : installation;
}

bool UpdatePaths::isVersionFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (!mayBeInUpdateFolder(clean))
        return false;
    const QRegularExpressionMatch match = updateTail().match(clean);
    // Only a version segment fills group 2, so "/x/data/update/p" matches but is not a version
    // folder.
    return match.hasMatch() && !match.captured(2).isEmpty();
}

bool UpdatePaths::isInside(const QString &path, const QString &updateFolder)
{
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QString root = QDir::cleanPath(QDir(updateFolder).absolutePath());
    // Requiring the separator after root keeps "/a/update2" from counting as inside "/a/update";
    // cleanPath has already resolved any "..".
    return p == root || p.startsWith(root + QLatin1Char('/'));
}

bool UpdatePaths::isVersionName(const QString &name)
{
    // At least one dot is needed: "1.2" passes, while "1" and "1." do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"));
    return pattern.match(name).hasMatch();
}

int UpdatePaths::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < qMax(left.size(), right.size()); ++i) {
        // Leading zeros and long parts compare as numbers without overflow.
        QString l = i < left.size() ? left.at(i) : QString();
        QString r = i < right.size() ? right.at(i) : QString();
        while (l.startsWith(QLatin1Char('0')))
            l.remove(0, 1);
        while (r.startsWith(QLatin1Char('0')))
            r.remove(0, 1);
        // Once zeros are stripped, more digits means larger: "1.10" against "1.9" compares "10"
        // with "9", size 2 beats 1, result 1. "1.0" against "1" leaves two empty parts and gives
        // 0.
        if (l.size() != r.size())
            return l.size() < r.size() ? -1 : 1;
        const int c = l.compare(r);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

QString UpdatePaths::installedVersion(const QString &installation, const QString &product)
{
    QFile file(installation + installedRecord);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString recordedProduct;
    QString version;
    // Only the first 4096 bytes count; a later line with the same key overrides an earlier one.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("product="))
            recordedProduct = QString::fromUtf8(line.mid(8));
        else if (line.startsWith("version="))
            version = QString::fromUtf8(line.mid(8));
    }
    return recordedProduct == product && isVersionName(version) ? version : QString();
}

bool UpdatePaths::recordInstalledVersion(const QString &installation, const QString &product, const QString &version)
{
    QSaveFile file(installation + installedRecord);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("product=" + product.toUtf8() + "\nversion=" + version.toUtf8() + '\n');
    // The old record is replaced only if commit succeeds.
    return file.commit();
}
