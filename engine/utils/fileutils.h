#pragma once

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
    // The program folder, computed once the application object exists.
    static QString getAppPath();
    static bool exists(const QString &fileName);

    // Images: scaled reading, EXIF thumbnails and information, rotation and
    // composed pictures.
    static QVariant readImage(const QString &fileName, int length = 0, int quality = -1);
    static QByteArray getThumbnail(const QString &fileName);
    static bool existsExif(const QString &fileName, bool isCheckThumbnail = false);
    static QVariantMap getImageInfo(const QString &fileName);
    static void rotateImage(const QString &fileName, int rotate);
    static QByteArray multElementToImage(const QVariantMap &params);
};
