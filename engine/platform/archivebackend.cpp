#include "platform/archivebackend.h"

#include "platform/libarchive.h"
#include "platform/sevenzipreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char sevenZipProgram[] = "/usr/bin/7zz";

enum ExtractResult {
    ExtractOk = 0,
    ExtractBadArguments = 1,
    ExtractCannotOpen = 2,
    ExtractMemberMissing = 3,
    ExtractReadFailed = 4,
    ExtractTooLarge = 5,
};

// Every archive operation of the process shares one log file.
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

void writeLog(const QString &logPath, const QByteArray &text)
{
    QMutexLocker locker(&logMutex());
    QDir().mkpath(QFileInfo(logPath).absolutePath());
    QFile file(logPath);
    // The log describes the latest operation, so a failure report quotes
    // only what belongs to it.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

using ArchiveHandle = LibArchive::Reader;
using LibArchive::entryName;

// Reading a member means walking the archive's entries up to it, and passing
// an entry costs about as much as reading it. The engine reads hundreds of
// members from the same few packages, so each archive keeps an index of its
// members, one reader that walks on from the member read last, and the small
// members it passed on the way until someone asks for them: reading every
// member then costs about one walk in all, in whatever order they are asked for.
struct OpenArchive
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QHash<QByteArray, int> positions; // first entry of each name
    QHash<QByteArray, quint64> sizes;
    // Reads any member directly when the archive is one it handles;
    // otherwise the general library's reader below walks the entries.
    std::unique_ptr<SevenZipReader> direct;
    bool zip = false;
    ArchiveHandle reader;
    int position = -1; // entry whose header the reader has read last
    QHash<int, QByteArray> passed; // entry -> content
    qint64 passedBytes = 0;
};

const qint64 largestPassedMember = 256 * 1024;
const qint64 passedBudget = 16 * 1024 * 1024;

// A standard mutex rather than QMutex, whose uninstrumented fast path hides
// the ordering from the thread sanitizer the UI test harness runs under.
std::mutex &archivesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::unique_ptr<OpenArchive>> &openArchives()
{
    static std::vector<std::unique_ptr<OpenArchive>> archives;
    return archives;
}

const size_t keptArchives = 4;

// Only for a 7z archive whose header SevenZipReader::open has checked (the
// library trusts the counts and sizes a header names), or a zip archive,
// which the engine's own zip command writes.
ArchiveHandle openReader(const QString &path, bool zip, QByteArray *error)
{
    const LibArchive::Functions &la = LibArchive::functions();
    if (!la.complete) {
        *error = la.loadError.toUtf8();
        return nullptr;
    }
    // The library's other formats and filters stay out of reach of a package.
    ArchiveHandle a(la.readNew());
    if (zip)
        la.supportFormatZip(a.get());
    else
        la.supportFormat7zip(a.get());
    if (la.openFilename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) == ARCHIVE_OK)
        return a;
    *error = "cannot open " + path.toUtf8() + ": " + LibArchive::lastError(a.get());
    return nullptr;
}

bool isZip(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(4);
    return start == QByteArray("PK\x03\x04", 4) || start == QByteArray("PK\x05\x06", 4);
}

bool buildIndex(OpenArchive *state, QByteArray *error)
{
    // Packages as they are usually made need no general archive library;
    // the others go to it only once their header has been checked.
    QByteArray refusal;
    state->direct = SevenZipReader::open(state->path, &refusal);
    state->zip = !state->direct && isZip(state->path);
    if (!state->direct && !refusal.isEmpty() && !state->zip) {
        *error = "refused " + state->path.toUtf8() + ": " + refusal;
        return false;
    }
    if (state->direct) {
        const QVector<SevenZipReader::Member> &members = state->direct->members();
        for (int index = 0; index < members.size(); ++index) {
            const SevenZipReader::Member &member = members.at(index);
            if (state->positions.contains(member.name))
                continue;
            state->positions.insert(member.name, index);
            state->sizes.insert(member.name, member.size);
        }
        return true;
    }
    ArchiveHandle a = openReader(state->path, state->zip, error);
    if (!a)
        return false;
    const LibArchive::Functions &la = LibArchive::functions();
    archive_entry *entry = nullptr;
    for (int index = 0;; ++index) {
        const int status = la.nextHeader(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN) {
            *error = "cannot list " + state->path.toUtf8() + ": " + LibArchive::lastError(a.get());
            return false;
        }
        const QByteArray name = entryName(entry);
        if (state->positions.contains(name))
            continue;
        state->positions.insert(name, index);
        if (la.entrySizeIsSet(entry))
            state->sizes.insert(name, quint64(la.entrySize(entry)));
    }
}

// The state of an archive, indexed; rebuilt when the file has changed.
OpenArchive *archiveState(const QString &path, QByteArray *error)
{
    const QFileInfo info(path);
    auto &archives = openArchives();
    auto it = std::find_if(archives.begin(), archives.end(), [&](const auto &a) { return a->path == path; });
    if (it != archives.end()) {
        if ((*it)->size == info.size() && (*it)->modified == info.lastModified()) {
            std::rotate(archives.begin(), it, it + 1);
            return archives.front().get();
        }
        archives.erase(it);
    }
    auto state = std::make_unique<OpenArchive>();
    state->path = path;
    state->size = info.size();
    state->modified = info.lastModified();
    if (!buildIndex(state.get(), error))
        return nullptr;
    if (archives.size() >= keptArchives)
        archives.pop_back();
    archives.insert(archives.begin(), std::move(state));
    return archives.front().get();
}

// A reader holds about 300 KB of buffers. They pay off while members are
// read one after another, as a script and the scripts it requires are; once
// the program waits for its user again they go, and the next read walks
// from the start (the index and the passed members stay).
void releaseReadersWhenIdle()
{
    static std::atomic_bool scheduled { false };
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || scheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [] {
            scheduled = false;
            const std::lock_guard<std::mutex> locker(archivesMutex());
            for (const auto &state : openArchives()) {
                state->reader.reset();
                state->position = -1;
            }
        },
        Qt::QueuedConnection);
}

// Reads the data of the entry whose header was read last.
int readData(archive *a, char *buffer, quint64 capacity, quint64 *written, QByteArray *error)
{
    const LibArchive::Functions &la = LibArchive::functions();
    *written = 0;
    for (;;) {
        char probe[1];
        const bool full = *written == capacity;
        // Once the buffer is full a single byte more tells that it was too small.
        const la_ssize_t got = full ? la.readData(a, probe, sizeof probe)
                                    : la.readData(a, buffer + *written, size_t(capacity - *written));
        if (got == 0)
            return ExtractOk;
        if (got < 0) {
            *error = "cannot read: " + LibArchive::lastError(a);
            return ExtractReadFailed;
        }
        if (full) {
            *error = "larger than its buffer";
            return ExtractTooLarge;
        }
        *written += quint64(got);
    }
}

// Moves the archive's reader to the header of entry target, keeping the small
// members it passes while the budget lasts.
bool seekEntry(OpenArchive *state, int target, QByteArray *error)
{
    if (!state->reader || state->position >= target) {
        state->reader = openReader(state->path, state->zip, error);
        state->position = -1;
        if (!state->reader)
            return false;
        releaseReadersWhenIdle();
    }
    const LibArchive::Functions &la = LibArchive::functions();
    archive *a = state->reader.get();
    archive_entry *entry = nullptr;
    while (state->position < target) {
        const int status = la.nextHeader(a, &entry);
        if (status < ARCHIVE_WARN || status == ARCHIVE_EOF) {
            *error = "cannot list " + state->path.toUtf8() + ": " + LibArchive::lastError(a);
            state->reader.reset();
            return false;
        }
        ++state->position;
        const qint64 size = la.entrySizeIsSet(entry) ? la.entrySize(entry) : -1;
        if (state->position == target || size <= 0 || size > largestPassedMember
            || state->passedBytes + size > passedBudget || state->passed.contains(state->position))
            continue;
        QByteArray content(int(size), Qt::Uninitialized);
        quint64 written = 0;
        if (readData(a, content.data(), quint64(size), &written, error) != ExtractOk) {
            *error = state->path.toUtf8() + ": " + *error;
            state->reader.reset();
            return false;
        }
        content.resize(int(written));
        state->passed.insert(state->position, content);
        state->passedBytes += content.size();
    }
    return true;
}

} // namespace

bool ArchiveBackend::commandAvailable()
{
    static const bool available = QFileInfo(QString::fromLatin1(sevenZipProgram)).isExecutable();
    return available;
}

int ArchiveBackend::execCommand(const QStringList &arguments, const QString &logPath)
{
    QStringList args = arguments;
    // Switches must come before "--", after which every argument is a name.
    const int namesStart = args.indexOf(QStringLiteral("--"));
    args.insert(namesStart < 0 ? args.size() : namesStart, QStringLiteral("-y"));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromLatin1(sevenZipProgram), args);
    if (!process.waitForStarted(-1)) {
        writeLog(logPath, "cannot start " + QByteArray(sevenZipProgram) + ": " + process.errorString().toUtf8() + '\n');
        return -1;
    }
    process.waitForFinished(-1);
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit) {
        writeLog(logPath, output + "\n7-Zip ended abnormally\n");
        return -1;
    }
    writeLog(logPath, output);
    return process.exitCode();
}

int ArchiveBackend::extractFile(
    const QStringList &arguments, const QString &logPath, quint64 *count, char *buffer, quint64 capacity)
{
    *count = 0;
    const bool extract = arguments.value(0) == QLatin1String("x");
    if (arguments.size() != 3 || (!extract && arguments.value(0) != QLatin1String("l"))) {
        writeLog(logPath, "unsupported command: " + arguments.join(QLatin1Char(' ')).toUtf8() + '\n');
        return ExtractBadArguments;
    }
    const QString archivePath = arguments.at(1);
    const QByteArray member = arguments.at(2).toUtf8();

    const std::lock_guard<std::mutex> locker(archivesMutex());
    QByteArray error;
    OpenArchive *state = archiveState(archivePath, &error);
    if (!state) {
        writeLog(logPath, error + '\n');
        return ExtractCannotOpen;
    }
    const auto position = state->positions.constFind(member);
    if (position == state->positions.constEnd()) {
        writeLog(logPath, "no member " + member + " in " + archivePath.toUtf8() + '\n');
        return ExtractMemberMissing;
    }
    if (!extract) {
        const auto size = state->sizes.constFind(member);
        if (size == state->sizes.constEnd()) {
            writeLog(logPath, "size of " + member + " unknown\n");
            return ExtractReadFailed;
        }
        if (size.value() > LargestMemberBytes) {
            writeLog(logPath,
                member + " unpacks to " + QByteArray::number(size.value()) + " bytes, more than "
                    + QByteArray::number(LargestMemberBytes) + '\n');
            return ExtractTooLarge;
        }
        *count = size.value();
        return ExtractOk;
    }
    if (capacity > LargestMemberBytes) {
        writeLog(logPath, "buffer for " + member + " larger than " + QByteArray::number(LargestMemberBytes) + '\n');
        return ExtractTooLarge;
    }

    if (state->direct) {
        const quint64 size = state->direct->members().at(position.value()).size;
        if (size > capacity) {
            writeLog(logPath, member + " is larger than its buffer\n");
            return ExtractTooLarge;
        }
        if (!state->direct->read(position.value(), buffer, &error)) {
            writeLog(logPath, archivePath.toUtf8() + ": " + member + ": " + error + '\n');
            return ExtractReadFailed;
        }
        *count = size;
        return ExtractOk;
    }

    const auto passed = state->passed.find(position.value());
    if (passed != state->passed.end()) {
        const QByteArray content = passed.value();
        // The caller keeps what it asked for; nobody asks twice.
        state->passedBytes -= content.size();
        state->passed.erase(passed);
        if (quint64(content.size()) > capacity) {
            writeLog(logPath, member + " is larger than its buffer\n");
            return ExtractTooLarge;
        }
        std::copy(content.constBegin(), content.constEnd(), buffer);
        *count = quint64(content.size());
        return ExtractOk;
    }

    if (!seekEntry(state, position.value(), &error)) {
        writeLog(logPath, error + '\n');
        return ExtractReadFailed;
    }
    const int result = readData(state->reader.get(), buffer, capacity, count, &error);
    if (result != ExtractOk) {
        writeLog(logPath, member + ": " + error + '\n');
        state->reader.reset();
    }
    return result;
}
