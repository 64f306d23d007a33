/*
 * Gives scripts file, folder, archive, dialog, icon and XML helpers; most paths are resolved
 * through AppFiles or used as given, depending on the method. Archive work runs as archive
 * commands whose exit code 0 means success. Dialogs and icons run only on the GUI thread of a
 * widget application and return empty results elsewhere. The file dialogs share one process-wide
 * start point, which every new FileUtils resets and each chosen file moves. Files that replace
 * existing ones are written through QSaveFile, so a failed write leaves the old file in place.
 */
#include "utils/fileutils.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>

#include <cmath>
#include <limits>

#include "core/appfiles.h"
#include "core/guithread.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "platform/archivebackend.h"
#include "platform/desktopshell.h"
#include "platform/fileversion.h"
#include "platform/soundplayer.h"
#include "platform/systemcodepage.h"
#include "ui/qdropdownpanel.h"
#include "ui/windowfocus.h"
#include "utils/imageoperations.h"
#include "utils/xmlutils.h"

namespace {
// Doubled slashes of an output folder are collapsed, the way the Windows file
// layer reads the backslash they used to become.
QString outputFolder(const QString &name)
{
    QString folder = FileUtils::appFilePath(name);
    // QString::replace swaps each non-overlapping pair in one pass, so "a///b" becomes "a//b" and
    // needs a second pass to reach "a/b". The loop runs until no pair is left.
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    return folder;
}

// 7-Zip matches exclusions against the names inside the archive, which start
// with the source's own name; an absolute path would never match.
QString exclusionPattern(const QString &source, const QString &exclusion)
{
    // For source "/x/data" the parent is "/x/", so the exclusion "/x/data/tmp" becomes "data/tmp".
    // An exclusion outside that parent is passed on unchanged.
    const QString parent = QDir::cleanPath(QFileInfo(source).absolutePath()) + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(exclusion);
    return cleaned.startsWith(parent) ? cleaned.mid(parent.size()) : exclusion;
}

// Where the next file dialog starts.
QString &lastFolder()
{
    // Shared by every instance in the process. After an absolute file name is passed in, it holds
    // that full path, not only its folder.
    static QString folder;
    return folder;
}

QString upToLastSlash(const QString &path)
{
    // Keeps the trailing slash: "C:/a/b.txt" gives "C:/a/". A path without any slash gives an
    // empty string, because lastIndexOf returns -1.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Every file that replaces a user's file is written beside it first and then
// renamed into place, so a failed write leaves the old file whole.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool copyInto(const QString &source, const QString &target)
{
    QFile in(source);
    // A folder given as the source returns false before the target is touched.
    if (QFileInfo(source).isDir() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Copies in 64 KiB chunks into a save file, so a copy that breaks off never replaces the
    // target.
    char buffer[65536];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // A read of zero marks the end of the file. A negative read is an error and cancels the
        // whole copy.
        if (got == 0)
            break;
        if (got < 0 || out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Permissions are set after the commit, onto the renamed target, and a failure to set them is
    // not reported.
    QFile::setPermissions(target, in.permissions());
    return true;
}

// "b.tar.gz" becomes "b - 副本.gz": the name up to its first dot, the suffix
// after its last. A name without a dot gets no trailing dot.
QString copyName(const QFileInfo &taken)
{
    const QString suffix = taken.suffix();
    return taken.absolutePath() + QLatin1Char('/') + taken.baseName() + QString::fromUtf8(" - 副本")
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// One byte for a number (truncated toward zero, modulo 256), the code-page
// bytes of a text, the byte-array form of anything else.
QByteArray elementBytes(const QVariant &element)
{
    switch (int(element.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Integers keep their low eight bits: 300 gives 44 and -1 gives 255.
        return QByteArray(1, char(quint8(element.toLongLong())));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = element.toDouble();
        // Non-finite values give 0. -3.7 truncates to -3, fmod keeps the sign, and adding 256
        // gives 253. 300.9 truncates to 300 and gives 44.
        const double byte = std::isfinite(value) ? std::fmod(std::trunc(value), 256.0) : 0.0;
        return QByteArray(1, char(quint8(int(byte < 0 ? byte + 256.0 : byte))));
    }
    case QMetaType::QChar:
    case QMetaType::QString:
        // The text is written in the local 8-bit encoding, one or more bytes per character, with
        // no terminator.
        return element.toString().toLocal8Bit();
    default:
        return element.toByteArray();
    }
}

QByteArray binaryBytes(const QVariant &data)
{
    // A value that is not a list is converted whole by QVariant's own byte-array conversion.
    if (data.userType() != QMetaType::QVariantList)
        return data.toByteArray();
    QByteArray bytes;
    for (const QVariant &element : data.toList())
        bytes += elementBytes(element);
    return bytes;
}

// Dialogs and pixmaps exist only on the GUI thread of a widget application.
bool onGuiThread()
{
    // Both conditions are needed: a core application has no widgets at all, and another thread
    // must not create them.
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A dialog opened from a popup must not delete that popup when it takes the focus.
class PopupHideDeleteOff
{
public:
    // Popup deletion is turned off while this object lives and is turned back on by the
    // destructor, on every path out of runDialog.
    PopupHideDeleteOff() { setPopupHideDeleteEnabled(false); }
    ~PopupHideDeleteOff() { setPopupHideDeleteEnabled(true); }
};

// The dialog carries the name of the method that opened it, for tests and
// for the UI test harness to find it.
QString runDialog(QFileDialog &dialog, const char *name)
{
    dialog.setObjectName(QLatin1String(name));
    PopupHideDeleteOff popupsStay;
    // exec() blocks in a nested event loop. A cancelled dialog gives an empty string, and so does
    // an accepted one with nothing selected, through value(0).
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void startDialogAt(const QString &fileName)
{
    // An empty name leaves the remembered start point as it is.
    if (fileName.isEmpty())
        return;
    // An absolute name replaces the start point. A relative name is appended to the folder of the
    // last one, so "x.txt" after "C:/a/b.txt" starts at "C:/a/x.txt".
    if (!QDir::isRelativePath(fileName))
        lastFolder() = fileName;
    else
        lastFolder() = upToLastSlash(lastFolder()) + fileName;
}

QString chooseFile(const QString &fileName, const QString &filter, bool save)
{
    // A refused call or a call off the GUI thread returns an empty string without showing
    // anything. The refusal check runs first.
    if (GuiThread::refuse(QLatin1String(save ? "FileUtils.selectSaveFile" : "FileUtils.selectFile")) || !onGuiThread())
        return QString();
    startDialogAt(fileName);
    // The dialog is parented to the window the opener gives while it runs.
    DialogOpener opener;
    QFileDialog dialog(opener.window(), save ? QString::fromUtf8("请选择文件保存位置") : QString::fromUtf8("选择文件"),
        lastFolder(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString chosen = runDialog(dialog, save ? "selectSaveFile" : "selectFile");
    // Only a chosen path moves the start point, to its folder; a cancel keeps the old one.
    if (!chosen.isEmpty())
        lastFolder() = upToLastSlash(chosen);
    return chosen;
}

// A folder reached through a symbolic link is entered once per descent.
void collectFiles(const QString &path, QStringList *files, QStringList *descent)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString canonical = info.canonicalFilePath();
        // A canonical path already on the current branch means a link loops back to an ancestor
        // and is skipped. A folder reached by two separate branches is still walked twice, because
        // each folder is removed from the list on the way out.
        if (descent->contains(canonical))
            return;
        descent->append(canonical);
        // These flags leave hidden entries out. Entries that are neither folders nor files are
        // skipped by the branches above.
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            collectFiles(path + QLatin1Char('/') + name, files, descent);
        descent->removeLast();
    } else if (info.isFile()) {
        files->append(path);
    }
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// "]]>" cannot stand inside a section; it is split across two.
QString cdata(const QString &text)
{
    QString inner = text;
    // Example: "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which reads back as "a]]>b".
    inner.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QLatin1String("<![CDATA[") + inner + QLatin1String("]]>");
}

QString element(const QString &name, const QString &content)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + content + QLatin1String("</") + name + QLatin1Char('>');
}

QString fileItem(const QString &fileName, const QString &fullPath, qint64 size, int flags)
{
    // Names and paths are escaped. The size is what QFileInfo reports, which is 0 for a missing
    // file.
    return QLatin1String(" <item> ") + element(QStringLiteral("FileName"), escaped(fileName))
        + element(QStringLiteral("FileSize"), QString::number(size))
        + element(QStringLiteral("FullPath"), escaped(fullPath))
        + element(QStringLiteral("Flags"), QString::number(flags)) + QLatin1String("</item>");
}

} // namespace

FileUtils::FileUtils(QObject *parent)
    : QObject(parent)
{
    // Each new engine's dialogs start afresh.
    lastFolder().clear();
}

FileUtils::~FileUtils() = default;

QString FileUtils::getAppPath()
{
    return AppFiles::getAppPath();
}

QString FileUtils::appFilePath(const QString &name)
{
    return AppFiles::appFilePath(name);
}

bool FileUtils::pathExists(const QString &path)
{
    return AppFiles::pathExists(path);
}

bool FileUtils::exists(const QString &fileName)
{
    return pathExists(appFilePath(fileName));
}

QString FileUtils::archiveLogPath()
{
    return AppFiles::archiveLogPath();
}

int FileUtils::runArchiveCommand(const QStringList &arguments)
{
    return AppFiles::runArchiveCommand(arguments);
}

bool FileUtils::extractToMemory(const QString &archiveName, const QString &memberName, QByteArray &bytes)
{
    return AppFiles::extractToMemory(archiveName, memberName, bytes);
}

// Names follow "--" so that none of them can be taken for a switch.
bool FileUtils::unzip(const QString &zipFileName, const QString &outputDir)
{
    // Returns true only when the archive command exits with 0. The output folder is passed joined
    // to -o as a single argument.
    return runArchiveCommand({ QStringLiteral("x"), QStringLiteral("-o") + outputFolder(outputDir),
               QStringLiteral("--"), appFilePath(zipFileName) })
        == 0;
}

bool FileUtils::unzip(const QString &zipFilePath, const QString &unzipFile, const QString &outputDir)
{
    // The member name follows the archive and is passed as given, without appFilePath resolution.
    return runArchiveCommand({ QStringLiteral("x"), QStringLiteral("-o") + outputFolder(outputDir),
               QStringLiteral("--"), appFilePath(zipFilePath), unzipFile })
        == 0;
}

bool FileUtils::zipFile(const QString &zipFileName, const QString &srcFileName)
{
    return runArchiveCommand(
               { QStringLiteral("a"), QStringLiteral("--"), appFilePath(zipFileName), appFilePath(srcFileName) })
        == 0;
}

bool FileUtils::zipFile(const QString &zipFileName, const QString &srcFileName, const QString &excludeFileName)
{
    const QString source = appFilePath(srcFileName);
    // The exclusion is resolved like the source and then made relative to the source's parent
    // folder.
    const QString pattern = exclusionPattern(source, appFilePath(excludeFileName));
    return runArchiveCommand({ QStringLiteral("a"), QStringLiteral("-x!") + pattern, QStringLiteral("--"),
               appFilePath(zipFileName), source })
        == 0;
}

QString FileUtils::readAllText(const QString &fileName)
{
    return ResourceLoader::readResourceText(fileName);
}

QString FileUtils::readLocalText(const QString &fileName)
{
    QFile file(fileName);
    // A missing file and a file that cannot be opened are logged with different messages, and both
    // give an empty string.
    if (!file.exists()) {
        LogUtils::error(QString::fromUtf8("文件不存在"));
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtils::error(QString::fromUtf8("文件打开失败"));
        return QString();
    }
    // Read as the other readers read: a UTF-16 file is half zero bytes, so no
    // zero byte ends the text.
    return SystemCodePage::toUnicode(file.readAll(), fileName);
}

QString FileUtils::readAllTextFullPath(const QString &fileName)
{
    return AppFiles::readAllText(fileName);
}

QString FileUtils::selectFile(const QString &fileName, const QString &filter)
{
    return chooseFile(fileName, filter, false);
}

QString FileUtils::selectFile(const QString &fileName)
{
    return selectFile(fileName, QString());
}

QString FileUtils::selectFile()
{
    return selectFile(QString(), QString());
}

QString FileUtils::selectFolder(const QString &fileDir)
{
    if (GuiThread::refuse(QStringLiteral("FileUtils.selectFolder")) || !onGuiThread())
        return QString();
    // A given folder replaces the start point. Unlike the file dialogs, the folder chosen here
    // does not become the next start point.
    if (!fileDir.isEmpty())
        lastFolder() = fileDir;
    DialogOpener opener;
    QFileDialog dialog(opener.window(), QString::fromUtf8("选择文件夹"), lastFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QString chosen = runDialog(dialog, "selectFolder");
    // A chosen folder always ends in a slash, so a file name can be appended directly.
    if (!chosen.isEmpty() && !chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    return chosen;
}

QString FileUtils::selectFolder()
{
    return selectFolder(QString());
}

QString FileUtils::selectSaveFile(const QString &fileName, const QString &filter)
{
    return chooseFile(fileName, filter, true);
}

QString FileUtils::selectSaveFile(const QString &fileName)
{
    return selectSaveFile(fileName, QString());
}

QString FileUtils::selectSaveFile()
{
    return selectSaveFile(QString(), QString());
}

QVariantMap FileUtils::getPathInfo(const QString &filePath)
{
    const QFileInfo info(filePath);
    // A missing path gives an empty map rather than keys with empty values. Ext is the text after
    // the last dot, without the dot.
    if (!info.exists())
        return QVariantMap();
    return { { QStringLiteral("Name"), info.fileName() }, { QStringLiteral("Path"), info.absoluteFilePath() },
        { QStringLiteral("Dir"), info.absolutePath() }, { QStringLiteral("Ext"), info.suffix() } };
}

QString FileUtils::fileMd5(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the whole file from the device. A read error gives an empty string rather than
    // a partial hash; success gives 32 lowercase hex digits.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QVariant FileUtils::getAllFileName(const QString &fileName)
{
    const QDir dir(fileName);
    if (!dir.exists())
        return QStringList();
    // Names only, with folders among them. These flags leave hidden entries out.
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

QVariant FileUtils::getAllFileName(const QString &fileName, const QStringList &filters)
{
    const QDir dir(fileName);
    if (!dir.exists())
        return QStringList();
    // Only files are listed here, matched against name filters such as "*.txt".
    return dir.entryList(filters, QDir::Files);
}

QVariant FileUtils::getAllDirName(const QString &fileName)
{
    QStringList names;
    // An empty name lists the drive roots instead, such as "C:/" on Windows or "/" elsewhere.
    if (fileName.isEmpty()) {
        for (const QFileInfo &drive : QDir::drives())
            names.append(drive.absoluteFilePath());
        return names;
    }
    const QDir dir(fileName);
    if (dir.exists())
        names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return names;
}

QString FileUtils::getDesktopPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString FileUtils::getPicturesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool FileUtils::copyFile(const QString &src, const QString &dst, bool cover)
{
    QString target = dst;
    // Copying into a folder keeps the source's file name.
    if (QFileInfo(dst).isDir())
        target = dst + QLatin1Char('/') + QFileInfo(src).fileName();
    const QFileInfo taken(target);
    // Without cover, an existing target is left alone and the copy goes to a derived name. The
    // call recurses while that name also exists: "b.gz" leads to "b - 副本.gz" and then to "b - 副本 -
    // 副本.gz".
    if (taken.exists() && !cover)
        return copyFile(src, copyName(taken), false);
    return copyInto(src, target);
}

bool FileUtils::copyFile(const QString &src, const QString &dst)
{
    return copyFile(src, dst, true);
}

void FileUtils::saveResourceToFile(const QString &url, const QString &fileName)
{
    ResourceLoader::writeResourceToFile(url, fileName);
}

bool FileUtils::isDir(const QString &fileName)
{
    return QFileInfo(fileName).isDir();
}

bool FileUtils::deleteDir(const QString &fileDir)
{
    const QFileInfo info(fileDir);
    // A link to a folder is removed itself; what it points to is not ours.
    if (info.isSymLink() && info.isDir())
        return QFile::remove(fileDir);
    // A missing folder counts as already deleted.
    if (!info.exists())
        return true;
    const QDir dir(fileDir);
    // Real subfolders are emptied first, because rmdir removes only empty folders. Links are
    // removed as links. Failures inside the folder are not counted; the result is that of the
    // final rmdir alone.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            deleteDir(entry.filePath());
        else
            QFile::remove(entry.absoluteFilePath());
    }
    return QDir().rmdir(fileDir);
}

bool FileUtils::makeDir(const QString &fileName)
{
    // mkdir creates one level and fails when the parent is missing. makePath creates every missing
    // level.
    return QDir().mkdir(fileName);
}

bool FileUtils::makePath(const QString &fileName)
{
    return QDir().mkpath(fileName);
}

bool FileUtils::writeText(const QString &fileName, const QString &content)
{
    // The text is encoded with the locale codec, with no byte-order mark, and the file is replaced
    // whole.
    return replaceFile(appFilePath(fileName), QTextCodec::codecForLocale()->fromUnicode(content));
}

void FileUtils::deleteFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A missing file is ignored, and a failed removal is not reported.
    if (info.exists())
        QFile::remove(info.absoluteFilePath());
}

bool FileUtils::openFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // A relative name is resolved against the current directory before it is handed to the shell.
    return DesktopShell::openPath(QFileInfo(fileName).absoluteFilePath());
}

QByteArray FileUtils::getFileIcon(const QString &fileName)
{
    if (GuiThread::refuse(QStringLiteral("FileUtils.getFileIcon")) || !onGuiThread())
        return QByteArray();
    const QFileInfo info(fileName);
    const QFileIconProvider provider;
    QIcon icon;
    // Roots get the drive icon and folders the generic folder icon. Anything else gets the icon
    // for that particular file.
    if (info.isRoot())
        icon = provider.icon(QFileIconProvider::Drive);
    else if (info.isDir())
        icon = provider.icon(QFileIconProvider::Folder);
    else
        icon = provider.icon(info);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The icon is rendered at up to 100 by 100 pixels and encoded as PNG. A null pixmap fails to
    // save and gives an empty array.
    icon.pixmap(QSize(100, 100), QIcon::Normal, QIcon::Off).save(&buffer, "PNG");
    return png;
}

QString FileUtils::getFilePath(const QString &fileName)
{
    // An empty name gives "/". Otherwise the absolute folder ends in exactly one slash, so
    // "C:/a/b.txt" gives "C:/a/" and a root stays "C:/".
    if (fileName.isEmpty())
        return QStringLiteral("/");
    const QString folder = QFileInfo(fileName).absolutePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FileUtils::getFileName(const QString &fileName)
{
    return QFileInfo(fileName).fileName();
}

QString FileUtils::getFileDate(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return QString();
    // File systems that keep no creation time give the last status change.
    const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    return created.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FileUtils::getFolderLastModifyDate(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    // Hyphens separate the hours, minutes and seconds as well as the parts of the date.
    return info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
}

QString FileUtils::getFileVersion(const QString &fileName)
{
    return FileVersion::productVersion(appFilePath(fileName));
}

int FileUtils::getFileSize(const QString &fileName)
{
    // The size is cut to its low 32 bits and read as signed, so a 3,000,000,000-byte file gives
    // -1,294,967,296. A missing file gives 0.
    return int(quint32(QFileInfo(fileName).size()));
}

int FileUtils::getDataSize(const QVariant &data)
{
    // This is the size of the value's byte-array form, so a string counts its UTF-8 bytes.
    return data.toByteArray().size();
}

bool FileUtils::writeBinary(const QString &savePath, const QVariant &data)
{
    return replaceFile(savePath, binaryBytes(data));
}

QVariantList FileUtils::getBinary(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QVariantList();
    const QByteArray bytes = file.readAll();
    QVariantList list;
    list.reserve(bytes.size());
    // Each byte is returned as a signed number, so 0xFF comes back as -1. writeBinary maps -1 back
    // to 255, so writing a list read here out again gives the same bytes.
    for (const char byte : bytes)
        list.append(int(qint8(byte)));
    return list;
}

void FileUtils::createFile(const QString &fileName, const QByteArray &data)
{
    // The result of the write is dropped.
    replaceFile(fileName, data);
}

void FileUtils::playWav(const QString &fileName)
{
    // Only names ending in .wav, in any letter case, are played.
    if (fileName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        SoundPlayer::playOnce(QFileInfo(fileName).absoluteFilePath());
}

void FileUtils::openFolder(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return;
    // A folder is opened itself. A file is shown selected in its folder.
    if (info.isDir())
        DesktopShell::openPath(info.absoluteFilePath());
    else
        DesktopShell::showInFolder(info.absoluteFilePath());
}

// QFile::link does not overwrite, so this returns false when something already exists at lnk.
bool FileUtils::createShortcut(const QString &fileName, const QString &lnk)
{
    // A relative link target would be read against the link's own folder.
    return QFile::link(QFileInfo(fileName).absoluteFilePath(), lnk);
}

bool FileUtils::isWinsystem()
{
    return false;
}

QByteArray FileUtils::readFile(const QString &fileName)
{
    // The name is resolved through appFilePath, like writeText, whereas getBinary opens its path
    // as given.
    QFile file(appFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString FileUtils::generateXml(const QString &resFile, const QVariantList &storyImg)
{
    if (!QFileInfo::exists(resFile))
        return QString();
    QString xml = QStringLiteral("<config>");
    // Resource entries are sized against the current directory, not against the folder of the
    // resource file.
    const QString current = QDir::currentPath();
    for (const QVariant &record : XmlUtils::readXml(resFile)) {
        const QString file = record.toMap().value(QStringLiteral("file")).toString();
        const QString full = current + QLatin1Char('/') + file;
        xml += fileItem(file, full, QFileInfo(full).size(), 0);
    }
    // The thirteenth picture of a story is its cover.
    for (int i = 0; i < storyImg.size(); ++i) {
        const QString url = storyImg.at(i).toMap().value(QStringLiteral("url")).toString();
        // A story picture is named under "story/" by its file name alone, while FullPath keeps the
        // url as given. i == 12 converts to 1, so Flags is 1 on that item and 0 on every other.
        xml += fileItem(QLatin1String("story/") + QFileInfo(url).fileName(), url, QFileInfo(url).size(), i == 12);
    }
    return xml + QLatin1String("</config>");
}

QString FileUtils::generateXmlFromVariantData(const QVariantList &listdata)
{
    if (listdata.isEmpty())
        return QString();
    QString xml = QStringLiteral("<config>");
    for (const QVariant &record : listdata) {
        xml += QLatin1String("<item>");
        const QVariantMap map = record.toMap();
        // QVariantMap iterates in key order, so the elements inside each item come out
        // alphabetically, not in the order they were inserted.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString &key = it.key();
            const QString value = it.value().toString();
            // A url keeps only the text after its last slash, under "story/". A text or memo value
            // goes into CDATA without escaping. An empty value of any key is written escaped, as
            // an empty element.
            if (key == QLatin1String("url") && !value.isEmpty())
                xml += element(
                    key, QLatin1String("story/") + escaped(value.mid(value.lastIndexOf(QLatin1Char('/')) + 1)));
            else if ((key == QLatin1String("text") || key == QLatin1String("memo")) && !value.isEmpty())
                xml += element(key, cdata(value));
            else
                xml += element(key, escaped(value));
        }
        xml += QLatin1String("</item>");
    }
    return xml + QLatin1String("</config>");
}

QStringList FileUtils::getAllFilePath(const QString &filepath)
{
    QStringList files;
    QStringList descent;
    // descent starts empty and only ever holds the canonical folders of the branch being walked.
    collectFiles(filepath, &files, &descent);
    return files;
}

QVariant FileUtils::readImage(const QString &fileName, int length, int quality)
{
    return ImageOperations::readImage(fileName, length, quality);
}

QByteArray FileUtils::getThumbnail(const QString &fileName)
{
    return ImageOperations::getThumbnail(fileName);
}

bool FileUtils::existsExif(const QString &fileName, bool isCheckThumbnail)
{
    return ImageOperations::existsExif(fileName, isCheckThumbnail);
}

QVariantMap FileUtils::getImageInfo(const QString &fileName)
{
    return ImageOperations::getImageInfo(fileName);
}

void FileUtils::rotateImage(const QString &fileName, int rotate)
{
    ImageOperations::rotateImage(fileName, rotate);
}

QByteArray FileUtils::multElementToImage(const QVariantMap &params)
{
    return ImageOperations::multElementToImage(params);
}
