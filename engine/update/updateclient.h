#pragma once

#include "core/control.h"

#include <QString>

// Drives the update chain from a script: describes a download and starts the
// background copy that fetches, verifies and unpacks it; tells which finished
// download is ready; starts the copy that applies it.
class UpdateClient : public Control
{
    Q_OBJECT
public:
    UpdateClient();

    // Text of the description file "update.rdl" and its reading; a missing
    // attribute reads as "", a missing or bad ThreadCount as 1.
    struct Description
    {
        QString url;
        int threadCount = 1;
        QString savePath;
        QString version;
    };
    static QByteArray descriptionText(const Description &description);
    // False when the file cannot be opened, and why says why.
    static bool readDescription(const QString &fileName, Description &description, QString *why = nullptr);

    // The last step of applying, in the apply copy: hands over to the
    // clean-up copy in the installation.
    void clearUpdateFile();
    // Starts the installation's program without arguments (the old version
    // after a failed apply).
    static void restartInstallation(const QString &installation);
    static QString programFileName();

signals:
    void OnEndUpdate(QScriptValue sender, QScriptValue e);

public slots:
    void add_EndUpdate(const QScriptValue &receiver, const QScriptValue &function);
    void startDownloadProcess(
        const QString &productName, const QString &version, const QString &url, const QString &description);
    void downoadUpdate();
    QString getUpdateFileVersion();
    void startUpdate(const QString &version);
    bool isOnline();

private:
    void getDownloadInfo(const QString &error, qint64 minspeed, qint64 maxspeed, qint64 averagespeed);
    void createUpdateFile(
        const QString &product, const QString &version, const QString &url, const QString &description);
    void startDownloadCopy();
    // Unavailable: the signature could not be fetched, which says nothing
    // against the package.
    enum class PackageCheck { Verified, Refused, Unavailable };
    PackageCheck verifyPackage(const QString &package, const QString &url, const QString &version);

    QString m_programFileName;
};
