/*
 * Gives scripts and the update chain their file helpers: counting files onto a process-wide
 * counter, deleting trees with logging and retries, appending resources to an executable, and
 * picking the newest version folder. Applying a folder is handed to ApplyTransaction, whose
 * per-file progress is raised again as FileCopyStart. resetFileCount has to come before
 * countFiles, since the counter only grows. Retries and waits go through waitWithEvents, so queued
 * events keep being handled meanwhile.
 */
#include "update/fileoperate.h"

#include "core/logutils.h"
#include "core/updatepaths.h"
#include "update/applytransaction.h"
#include "utils/xmlutils.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>

namespace {

// Shared by every countFiles call in the process; it never resets itself, so two counts without
// resetFileCount in between add up.
int s_fileCount = 0;

// From a starting attempt of 0, deleteFileWithRetry makes 11 removals with a 600 ms wait after
// each failure, then waits GiveUpWaitMs once more.
const int DeleteAttempts = 11;
const int DeleteRetryMs = 600;
const int GiveUpWaitMs = 1000;

QString logText(const char *utf8, const QString &a, const QString &b = QString(), const QString &c = QString())
{
    return QString::fromUtf8(utf8)
        .replace(QLatin1String("%0"), a)
        .replace(QLatin1String("%1"), b)
        .replace(QLatin1String("%2"), c);
}

// The same filter and order as the apply's own walk: hidden and system entries included, dot
// entries left out, names sorted ignoring case.
QFileInfoList listing(const QString &folder)
{
    return QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// Empty parents go with a deleted folder, but only those inside an update
// folder: an installation under "/data" or one that is otherwise empty stays.
void removeEmptyParents(const QString &folder)
{
    QString child = QDir::cleanPath(folder);
    for (;;) {
        // absolutePath of a path is its folder, so each turn moves one level up; at the root it
        // returns the same path and the loop stops.
        const QString parent = QFileInfo(child).absolutePath();
        if (parent == child
            || !UpdatePaths::isInside(parent, UpdatePaths::installationFolder(parent) + QLatin1String("/data/update")))
            return;
        if (!QDir().rmdir(parent))
            return;
        child = parent;
    }
}

// Removes entry and everything in it, logging each step; true when entry is gone.
bool deleteTree(const QFileInfo &entry)
{
    const QString path = entry.filePath();
    if (entry.isDir() && !entry.isSymLink()) {
        LogUtils::update(logText("删除文件夹:%0", path));
        // Children go first and their results are ignored; if one stays, the rmdir below fails and
        // the folder is logged as not removed.
        for (const QFileInfo &child : listing(entry.absoluteFilePath()))
            deleteTree(child);
        const bool removed = QDir().rmdir(entry.absoluteFilePath());
        LogUtils::update(logText("删除文件夹:%0 状态%1", path, QString::number(removed ? 1 : 0)));
        return removed;
    }
    if (entry.exists() || entry.isSymLink()) {
        const bool removed = QFile::remove(entry.absoluteFilePath());
        LogUtils::update(logText("删除文件:%0 状态%1", path, QString::number(removed ? 1 : 0)));
        return removed;
    }
    return false;
}

QByteArray bigEndian(qint32 value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << value;
    return bytes;
}

} // namespace

FileOperate::FileOperate() = default;

void FileOperate::resetFileCount()
{
    s_fileCount = 0;
}

int FileOperate::countFiles(const QFileInfo &entry)
{
    if (!entry.isDir() || entry.isSymLink()) {
        ++s_fileCount;
        return s_fileCount;
    }
    for (const QFileInfo &child : listing(entry.absoluteFilePath()))
        countFiles(child);
    return s_fileCount;
}

void FileOperate::deleteFolder(const QFileInfo &entry)
{
    const bool folder = entry.isDir() && !entry.isSymLink();
    if (deleteTree(entry) && folder)
        removeEmptyParents(entry.absoluteFilePath());
}

void FileOperate::deleteFileWithRetry(int attempt, const QString &path)
{
    // attempt counts the tries already made; passing 11 or more gives no removal at all, only the
    // log line and the one-second wait. A path found gone at the top of any turn ends the loop
    // without a log line.
    for (;;) {
        if (!QFileInfo::exists(path))
            return;
        if (attempt >= DeleteAttempts) {
            LogUtils::update(logText(
                "第%0次，删除旧文件:%1  状态:失败，超过限制次数。失败之后没有做处理", QString::number(attempt), path));
            waitWithEvents(GiveUpWaitMs);
            return;
        }
        ++attempt;
        const bool removed = QFile::remove(path);
        LogUtils::update(logText(
            "第%0次，删除旧文件:%1  状态:%2", QString::number(attempt), path, QString::number(removed ? 1 : 0)));
        if (removed)
            return;
        waitWithEvents(DeleteRetryMs);
    }
}

bool FileOperate::copyFolder(const QDir &source, const QDir &target, bool useSkipList, const QStringList &skipList)
{
    ApplyTransaction transaction(source.absolutePath(), target.absolutePath());
    if (useSkipList)
        transaction.setSkipList(skipList);
    transaction.setProgress([this](const QString &path) { emit FileCopyStart(path); });
    return transaction.run();
}

void FileOperate::waitWithEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The second argument caps each pass at the time still left; the loop repeats until elapsed
    // reaches milliseconds.
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(milliseconds - clock.elapsed()));
}

QString FileOperate::versionFolderName(const QDir &folder)
{
    QString newest;
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (UpdatePaths::isVersionName(name) && (newest.isEmpty() || UpdatePaths::compareVersions(name, newest) > 0))
            newest = name;
    }
    return newest;
}

void FileOperate::copyFile(const QString &sourceFile, const QString &targetDir)
{
    QFile::copy(sourceFile, targetDir + QLatin1String("//") + QFileInfo(sourceFile).fileName());
}

void FileOperate::renameFile(const QString &fileName, const QString &newName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    // Cuts the file name off the path as written, so newName lands in the same folder: "a/b/x.txt"
    // with "y.txt" becomes "a/b/y.txt".
    const QString folderPart = fileName.left(fileName.size() - info.fileName().size());
    QFile::rename(fileName, folderPart + newName);
}

bool FileOperate::packageExe(const QString &exeName, const QString &resName, const QString &storyString)
{
    if (!QFileInfo::exists(exeName)) {
        LogUtils::error(exeName + QLatin1String(" no exists"));
        return false;
    }
    QFile exe(exeName);
    if (!exe.open(QIODevice::ReadWrite | QIODevice::Append)) {
        LogUtils::error(exeName + QLatin1String(" open error"));
        return false;
    }
    const qint64 originalSize = exe.size();
    QTextCodec *codec = QTextCodec::codecForLocale();
    // Both strings are encoded with the locale's codec, and their byte counts, not character
    // counts, go into the length fields.
    const QByteArray list = codec->fromUnicode(resName);
    const QByteArray story = codec->fromUnicode(storyString);
    // Appended block: a 4-byte length and the resName bytes, a 4-byte length and the story bytes,
    // then each listed file's contents back to back, then a 4-byte trailer.
    exe.write(bigEndian(qint32(list.size())));
    exe.flush();
    exe.write(list);
    exe.flush();
    exe.write(bigEndian(qint32(story.size())));
    exe.write(story);
    exe.flush();
    LogUtils::debug(QString::fromUtf8("开始写入资源细节"));
    // resName is parsed as XML text, not opened as a file; each item's FullPath names a file to
    // append, and one that is missing or unreadable is logged and skipped.
    const QVariantList items = XmlUtils::readXmlString(resName);
    for (int i = 0; i < items.size(); ++i) {
        const QString path = items.at(i).toMap().value(QStringLiteral("FullPath")).toString();
        if (!QFileInfo::exists(path)) {
            LogUtils::error(path + QLatin1String(" no exists"));
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LogUtils::error(path + QLatin1String(" open error"));
            continue;
        }
        while (!file.atEnd())
            exe.write(file.read(1 << 20));
        exe.flush();
        LogUtils::debug(QLatin1String("\n\r") + path);
        emit FilePackageStart(i, items.size());
    }
    // The trailer holds the executable's size from before anything was appended, cut to its low 32
    // bits: a 5 GiB file (0x140000000) is stored as 0x40000000.
    exe.write(bigEndian(qint32(quint32(originalSize & 0xffffffffu))));
    exe.flush();
    exe.close();
    return true;
}

void FileOperate::add_PackageStepChanged(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(FilePackageStart(int, int)), receiver, function);
}
