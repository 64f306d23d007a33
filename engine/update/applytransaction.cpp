#include "update/applytransaction.h"

#include "core/logutils.h"
#include "update/fileoperate.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char NewSuffix[] = ".vesk-new";
const char OldSuffix[] = ".vesk-old";
const char JournalHeader[] = "vesk-apply 1";
const int CopyChunk = 1 << 20;
// A rename that fails is tried this often, as long as a locked file on
// another system would take to come free.
const int RenameAttempts = 11;
const int RenameRetryMs = 600;
// The engine's own files (journal, lock, logs, settings, downloads) live in
// this folder of the installation; a package never writes there.
const char EngineFolder[] = "data";

QString lockPath(const QString &installation)
{
    return installation + QLatin1String("/data/updateApply.lock");
}

// Only a lock whose process is gone is stale, never one that is merely old:
// an apply can take far longer than QLockFile's default stale time.
void neverStaleByAge(QLockFile &lock)
{
    lock.setStaleLockTime(0);
}

QString logText(const char *utf8, const QString &a, const QString &b = QString(), const QString &c = QString())
{
    return QString::fromUtf8(utf8)
        .replace(QLatin1String("%0"), a)
        .replace(QLatin1String("%1"), b)
        .replace(QLatin1String("%2"), c);
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A second name for the old file costs no copy; where the file system has no
// hard links the bytes are copied.
bool makeBackup(const QString &path, const QString &backup)
{
    QFile::remove(backup);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    return QFile::copy(path, backup);
}

bool copyDurably(const QString &from, const QString &to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(CopyChunk);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (target.write(buffer) != buffer.size())
            return false;
    }
    if (!target.flush())
        return false;
    target.close();
    return target.setPermissions(source.permissions());
}

// One flush of the whole file system costs far less than one per file; it
// makes every file written so far durable before the journal says so.
bool syncFileSystem(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::syncfs(handle) == 0;
    ::close(handle);
    return synced;
}

// Folders first, then the files of each folder, in name order ignoring case;
// hidden files are files like any other.
void collect(const QString &root, const QString &relative, QVector<ApplyTransaction::Entry> &entries)
{
    QDir dir(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    const QFileInfoList list = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : list) {
        ApplyTransaction::Entry entry;
        entry.relative = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
        entry.isFolder = info.isDir() && !info.isSymLink();
        entries.append(entry);
        if (entry.isFolder)
            collect(root, entry.relative, entries);
    }
}

struct Journal
{
    QString state;
    QVector<ApplyTransaction::Entry> entries;
};

bool readJournal(const QString &path, Journal &journal)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.readLine().trimmed() != JournalHeader)
        return false;
    journal.state = QString::fromUtf8(file.readLine().trimmed());
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() != 2 || fields.at(0).size() != 3)
            continue;
        ApplyTransaction::Entry entry;
        entry.isFolder = fields.at(0).at(0) == 'd';
        entry.existed = fields.at(0).at(1) == '1';
        entry.kept = fields.at(0).at(2) == 'k';
        entry.relative = QUrl::fromPercentEncoding(fields.at(1));
        // A journal names only paths inside the installation.
        if (entry.relative.isEmpty() || entry.relative.startsWith(QLatin1Char('/'))
            || entry.relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        journal.entries.append(entry);
    }
    return true;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile left(a);
    QFile right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size())
        return false;
    while (!left.atEnd()) {
        if (left.read(CopyChunk) != right.read(CopyChunk))
            return false;
    }
    return true;
}

// A backup that cannot be renamed back (an immutable or otherwise protected
// file) is redundant when the file still holds the old bytes; otherwise it is
// the only copy of them and stays, and the log says where.
void dropOrReportBackup(const QString &path, const QString &backup)
{
    if (sameBytes(path, backup) && QFile::remove(backup))
        return;
    LogUtils::update(logText("无法恢复原有文件:%0，原有文件保留在:%1", path, backup));
}

// Puts the installation back: each replaced file gets its backup again, each
// file that was new goes, temporary files and new folders go.
void undo(const QString &target, const QVector<ApplyTransaction::Entry> &entries, bool placed)
{
    for (int i = entries.size() - 1; i >= 0; --i) {
        const ApplyTransaction::Entry &entry = entries.at(i);
        const QString path = target + QLatin1Char('/') + entry.relative;
        if (entry.isFolder) {
            if (!entry.existed)
                QDir().rmdir(path);
            continue;
        }
        if (entry.kept)
            continue;
        const QString temporary = path + QLatin1String(NewSuffix);
        const QString backup = path + QLatin1String(OldSuffix);
        const bool wasPlaced = placed && !QFileInfo::exists(temporary);
        QFile::remove(temporary);
        if (QFileInfo::exists(backup)) {
            if (!renameOver(backup, path))
                dropOrReportBackup(path, backup);
        } else if (wasPlaced && !entry.existed) {
            QFileInfo placedFile(path);
            if (placedFile.isFile() || placedFile.isSymLink())
                QFile::remove(path);
        }
    }
}

void removeBackups(const QString &target, const QVector<ApplyTransaction::Entry> &entries)
{
    for (const ApplyTransaction::Entry &entry : entries) {
        if (!entry.isFolder && !entry.kept)
            QFile::remove(target + QLatin1Char('/') + entry.relative + QLatin1String(OldSuffix));
    }
}

} // namespace

ApplyTransaction::ApplyTransaction(const QString &source, const QString &target)
    : m_source(QDir::cleanPath(QDir(source).absolutePath()))
    , m_target(QDir::cleanPath(QDir(target).absolutePath()))
{
}

QString ApplyTransaction::journalPath(const QString &installation)
{
    return installation + QLatin1String("/data/updateApply.journal");
}

bool ApplyTransaction::run()
{
    QDir().mkpath(m_target + QLatin1String("/data"));
    QLockFile lock(lockPath(m_target));
    neverStaleByAge(lock);
    if (!lock.tryLock(0)) {
        LogUtils::update(logText("另一个更新进程正在安装:%0", m_target));
        return false;
    }
    // What a killed earlier attempt left is settled before anything new.
    if (QFileInfo::exists(journalPath(m_target))) {
        Journal left;
        if (readJournal(journalPath(m_target), left)) {
            if (left.state == QLatin1String("done"))
                removeBackups(m_target, left.entries);
            else
                undo(m_target, left.entries, left.state == QLatin1String("committing"));
        }
        QFile::remove(journalPath(m_target));
    }
    if (!plan() || !writeJournal(QStringLiteral("staging")))
        return false;
    if (!stage()) {
        rollBack(false);
        return false;
    }
    if (!syncFileSystem(m_target) || !writeJournal(QStringLiteral("committing"))) {
        rollBack(false);
        return false;
    }
    if (!commit()) {
        rollBack(true);
        return false;
    }
    finish();
    return true;
}

bool ApplyTransaction::plan()
{
    m_entries.clear();
    // A member there could replace the journal itself, and a kill would then
    // "undo" along a list the package chose.
    if (QFileInfo::exists(m_source + QLatin1Char('/') + QLatin1String(EngineFolder))) {
        LogUtils::update(logText("更新文件中含有 %0 文件夹，不安装:%1", QLatin1String(EngineFolder), m_source));
        return false;
    }
    collect(m_source, QString(), m_entries);
    for (Entry &entry : m_entries) {
        const QFileInfo target(m_target + QLatin1Char('/') + entry.relative);
        entry.existed = entry.isFolder ? target.isDir() : target.exists() || target.isSymLink();
        entry.kept = !entry.isFolder && target.isFile() && target.size() != 0
            && m_skipList.contains(QFileInfo(entry.relative).fileName());
    }
    return true;
}

bool ApplyTransaction::stage()
{
    for (const Entry &entry : qAsConst(m_entries)) {
        const QString sourcePath = m_source + QLatin1Char('/') + entry.relative;
        const QString targetPath = m_target + QLatin1Char('/') + entry.relative;
        if (entry.isFolder) {
            if (!entry.existed) {
                const bool made = QDir().mkpath(targetPath);
                LogUtils::update(logText("创建文件夹:%0  状态:%1", targetPath, QString::number(made ? 1 : 0)));
                if (!made)
                    return false;
            }
            continue;
        }
        if (!entry.kept) {
            const QString temporary = targetPath + QLatin1String(NewSuffix);
            if (!copyDurably(sourcePath, temporary)) {
                LogUtils::update(logText("拷贝新文件:%0 到 %1 状态:%2", sourcePath, temporary, QStringLiteral("0")));
                return false;
            }
        }
        if (m_progress)
            m_progress(sourcePath);
        passKillPoint();
        QCoreApplication::processEvents();
    }
    return true;
}

bool ApplyTransaction::commit()
{
    for (const Entry &entry : qAsConst(m_entries)) {
        if (entry.isFolder || entry.kept)
            continue;
        const QString sourcePath = m_source + QLatin1Char('/') + entry.relative;
        const QString targetPath = m_target + QLatin1Char('/') + entry.relative;
        const QFileInfo old(targetPath);
        const bool replaces = old.exists() || old.isSymLink();
        if (old.isFile() && !makeBackup(targetPath, targetPath + QLatin1String(OldSuffix))) {
            LogUtils::update(logText("备份旧文件失败:%0", targetPath));
            return false;
        }
        bool placed = false;
        for (int attempt = 1; attempt <= RenameAttempts && !placed; ++attempt) {
            placed = renameOver(targetPath + QLatin1String(NewSuffix), targetPath);
            if (replaces)
                LogUtils::update(logText("第%0次，删除旧文件:%1  状态:%2", QString::number(attempt), targetPath,
                    QString::number(placed ? 1 : 0)));
            if (!placed && attempt < RenameAttempts)
                FileOperate::waitWithEvents(RenameRetryMs);
        }
        if (!placed) {
            LogUtils::update(logText("第%0次，删除旧文件:%1  状态:失败，超过限制次数。失败之后没有做处理",
                QString::number(RenameAttempts), targetPath));
            LogUtils::update(logText("拷贝新文件:%0 到 %1 状态:%2", sourcePath, targetPath, QStringLiteral("0")));
            return false;
        }
        LogUtils::update(logText("拷贝新文件:%0 到 %1 状态:%2", sourcePath, targetPath, QStringLiteral("1")));
        passKillPoint();
    }
    return true;
}

void ApplyTransaction::finish()
{
    syncFileSystem(m_target);
    writeJournal(QStringLiteral("done"));
    passKillPoint();
    removeBackups(m_target, m_entries);
    QFile::remove(journalPath(m_target));
}

void ApplyTransaction::rollBack(bool placed)
{
    LogUtils::update(QString::fromUtf8("更新失败，恢复原有文件"));
    undo(m_target, m_entries, placed);
    QFile::remove(journalPath(m_target));
}

bool ApplyTransaction::writeJournal(const QString &state) const
{
    QSaveFile file(journalPath(m_target));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = QByteArray(JournalHeader) + '\n' + state.toUtf8() + '\n';
    for (const Entry &entry : m_entries) {
        text += entry.isFolder ? 'd' : 'f';
        text += entry.existed ? '1' : '0';
        text += entry.kept ? 'k' : '-';
        text += ' ' + QUrl::toPercentEncoding(entry.relative, "/") + '\n';
    }
    file.write(text);
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ApplyTransaction::passKillPoint()
{
    // The crash tests end the apply after a given step, exactly as a power
    // cut or a kill would, or stop it there as a slow disk would.
    static const int killAt = qEnvironmentVariableIntValue("VESK_TEST_APPLY_KILL_AT");
    static const int stopAt = qEnvironmentVariableIntValue("VESK_TEST_APPLY_STOP_AT");
    ++m_steps;
    if (killAt > 0 && m_steps == killAt)
        std::raise(SIGKILL);
    if (stopAt > 0 && m_steps == stopAt)
        std::raise(SIGSTOP);
}

ApplyTransaction::Recovery ApplyTransaction::recover(const QString &installation)
{
    const QString journal = journalPath(installation);
    // Most starts find neither file and cost two look-ups.
    if (!QFileInfo::exists(journal) && !QFileInfo::exists(lockPath(installation)))
        return Recovery::Nothing;
    // A lock that cannot be taken belongs to a live apply: its files are a mix
    // until it ends. One whose process died is stale and taken at once.
    QLockFile lock(lockPath(installation));
    neverStaleByAge(lock);
    if (!lock.tryLock(0))
        return lock.error() == QLockFile::LockFailedError ? Recovery::Busy : Recovery::Nothing;
    if (!QFileInfo::exists(journal))
        return Recovery::Nothing;
    Journal left;
    if (readJournal(journal, left)) {
        if (left.state == QLatin1String("done")) {
            removeBackups(installation, left.entries);
            LogUtils::update(QString::fromUtf8("上次更新已完成，清理备份文件"));
        } else {
            undo(installation, left.entries, left.state == QLatin1String("committing"));
            LogUtils::update(QString::fromUtf8("上次更新被中断，已恢复原有文件"));
        }
    }
    QFile::remove(journal);
    return Recovery::Settled;
}
