#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QScriptable>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Script utility object for files, folders and archives. One instance per
// script engine; every script method is static and all state is process-wide.
class FileUtils : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit FileUtils(QObject *parent = nullptr);
    ~FileUtils() override;

    // A relative name made absolute under the program folder; others unchanged.
    static QString appFilePath(const QString &name);
    // Existence of a path used as given (relative to the current directory).
    static bool pathExists(const QString &path);

    // Archive log of every archive operation, under the program folder.
    static QString archiveLogPath();
    // Runs a 7-Zip command (arguments, never a command line); 0 means success,
    // 1 when no archive program is available. Failures are logged.
    static int runArchiveCommand(const QStringList &arguments);
    // Reads one member of an archive into bytes. True when bytes holds the
    // whole member; a member of zero bytes is read as an empty array.
    static bool extractToMemory(const QString &archiveName, const QString &memberName, QByteArray &bytes);

public slots:
    static bool unzip(const QString &zipFileName, const QString &outputDir);
    static bool unzip(const QString &zipFilePath, const QString &unzipFile, const QString &outputDir);
    static bool zipFile(const QString &zipFileName, const QString &srcFileName);
    static bool zipFile(const QString &zipFileName, const QString &srcFileName, const QString &excludeFileName);
    static QString readAllText(const QString &fileName);
    static QString readLocalText(const QString &fileName);
    static QString readAllTextFullPath(const QString &fileName);
    // The program folder, computed once the application object exists.
    static QString getAppPath();
    static bool exists(const QString &fileName);
    // The file dialogs start in the folder of the last choice; each returns
    // an empty text when cancelled.
    static QString selectFile(const QString &fileName, const QString &filter);
    static QString selectFile(const QString &fileName);
    static QString selectFile();
    // The chosen folder ends with "/".
    static QString selectFolder(const QString &fileDir);
    static QString selectFolder();
    static QString selectSaveFile(const QString &fileName, const QString &filter);
    static QString selectSaveFile(const QString &fileName);
    static QString selectSaveFile();
    static QVariantMap getPathInfo(const QString &filePath);
    static QString fileMd5(const QString &filePath);
    static QVariant getAllFileName(const QString &fileName);
    static QVariant getAllFileName(const QString &fileName, const QStringList &filters);
    static QVariant getAllDirName(const QString &fileName);
    static QString getDesktopPath();
    static QString getPicturesPath();
    // Never overwrites without `cover`: the copy gets a free " - 副本" name.
    static bool copyFile(const QString &src, const QString &dst, bool cover);
    static bool copyFile(const QString &src, const QString &dst);
    static void saveResourceToFile(const QString &url, const QString &fileName);
    static bool isDir(const QString &fileName);
    // Symbolic links inside are removed, never followed.
    static bool deleteDir(const QString &fileDir);
    static bool makeDir(const QString &fileName);
    static bool makePath(const QString &fileName);
    static bool writeText(const QString &fileName, const QString &content);
    static void deleteFile(const QString &fileName);
    static bool openFile(const QString &fileName);
    static QByteArray getFileIcon(const QString &fileName);
    static QString getFilePath(const QString &fileName);
    static QString getFileName(const QString &fileName);
    static QString getFileDate(const QString &fileName);
    static QString getFolderLastModifyDate(const QString &path);
    static QString getFileVersion(const QString &fileName);
    static int getFileSize(const QString &fileName);
    static int getDataSize(const QVariant &data);
    static bool writeBinary(const QString &savePath, const QVariant &data);
    static QVariantList getBinary(const QString &filePath);
    // Images: scaled reading, EXIF thumbnails and information, rotation and
    // composed pictures.
    static QVariant readImage(const QString &fileName, int length = 0, int quality = -1);
    static QByteArray getThumbnail(const QString &fileName);
    static QVariantMap getImageInfo(const QString &fileName);
    static bool existsExif(const QString &fileName, bool isCheckThumbnail = false);
    static void createFile(const QString &fileName, const QByteArray &data);
    static QByteArray multElementToImage(const QVariantMap &params);
    static void playWav(const QString &fileName);
    static void openFolder(const QString &fileName);
    static bool createShortcut(const QString &fileName, const QString &lnk);
    static bool isWinsystem();
    static QByteArray readFile(const QString &fileName);
    static QString generateXml(const QString &resFile, const QVariantList &storyImg);
    static QString generateXmlFromVariantData(const QVariantList &listdata);
    static void rotateImage(const QString &fileName, int rotate);
    static QStringList getAllFilePath(const QString &filepath);
};
