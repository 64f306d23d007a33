#include "update/updateclient.h"

#include "core/logutils.h"
#include "core/sysconfig.h"
#include "core/updatepaths.h"
#include "core/userconfig.h"
#include "core/userinput.h"
#include "net/httpdownload.h"
#include "net/threadnetwork.h"
#include "platform/ed25519signature.h"
#include "platform/foldermaker.h"
#include "platform/httpplugin.h"
#include "platform/networkstate.h"
#include "platform/processterminator.h"
#include "platform/urlpasswords.h"
#include "ui/pagemanager.h"
#include "update/downloadinfoeventargs.h"
#include "update/fileoperate.h"
#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

const char ChainMarker[] = "quendal";
const char PublicKeyKey[] = "System/UpdatePublicKey";
// How long the small signature request may stay silent, and how long it may
// take in all (a server that trickles must not hold the download copy).
const int SignatureTimeoutMs = 30000;
const int SignatureTotalMs = 60000;
// A signature is 64 bytes; an answer beyond this is no signature.
const int SignatureMaxBytes = 1024;

QString logText(const char *utf8, const QString &a = QString(), const QString &b = QString())
{
    return QString::fromUtf8(utf8).replace(QLatin1String("%0"), a).replace(QLatin1String("%1"), b);
}

// A line that says a file could not be made or opened, with the system's reason.
QString withCause(const QString &line, const QString &cause)
{
    return line + QStringLiteral(" (") + cause + QLatin1Char(')');
}

QString product()
{
    return SysConfig::getString(QStringLiteral("System/ProductName"));
}

QString installationFolder()
{
    return UpdatePaths::installationFolder(QDir::currentPath());
}

QString productFolder()
{
    return installationFolder() + QLatin1String("/data/update/") + product();
}

QString versionFolder(const QString &version)
{
    return productFolder() + QLatin1Char('/') + version;
}

bool startChainCopy(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

QByteArray updatePublicKey()
{
    return QByteArray::fromBase64(SysConfig::getString(QLatin1String(PublicKeyKey)).trimmed().toLatin1());
}

// A small whole answer (the signature file); empty with a reason on failure.
// At most maxBytes are kept: a larger answer fails as soon as it is seen.
QByteArray fetchSmallFile(const QString &url, int maxBytes, QString &why)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.followRedirects = true;
    request.clientCookies = true;
    request.maxBodyBytes = maxBytes;
    request.transferTimeoutMs = SignatureTimeoutMs;
    request.overallTimeoutMs = SignatureTotalMs;
    QByteArray received;
    QEventLoop loop;
    HttpTransfer::Handlers handlers;
    handlers.received = [&received](const QByteArray &chunk) { received += chunk; };
    bool done = false;
    handlers.finished = [&loop, &done] {
        done = true;
        loop.quit();
    };
    const std::unique_ptr<HttpTransfer> reply(threadHttpClient()->send(request, handlers));
    // Also the answer of a local file comes from the event loop.
    if (!done)
        loop.exec();
    reply->detach();
    const int status = reply->statusCode().toInt();
    QByteArray body;
    // The update log keeps its own words for an answer past the cap.
    if (reply->error() == HttpLimits::TooLargeError)
        why = QStringLiteral("more than %1 bytes").arg(maxBytes);
    else if (reply->hasError())
        why = reply->errorString();
    else if (status != 200)
        why = QStringLiteral("HTTP %1").arg(status);
    else
        body = received;
    return body;
}

// The signature's address: the package's, without its query, plus ".sig".
QString signatureUrl(const QString &packageUrl)
{
    return QUrl(packageUrl).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded)
        + QLatin1String(".sig");
}

// What a signature covers: the package's bytes (by their SHA-256), and the
// product and the version it is published as, so that a genuine package
// cannot be replayed as a newer version or offered to another product.
QByteArray signedText(const QString &productName, const QString &version, const QByteArray &sha256)
{
    return "product=" + productName.toUtf8() + "\nversion=" + version.toUtf8() + "\nsha256=" + sha256.toHex() + '\n';
}

QByteArray fileSha256(const QString &path, QString *why)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        *why = file.errorString();
        return QByteArray();
    }
    return hash.result();
}

} // namespace

UpdateClient::UpdateClient()
    : m_programFileName(programFileName())
{
}

QString UpdateClient::programFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void UpdateClient::add_EndUpdate(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnEndUpdate(QScriptValue, QScriptValue)), receiver, function);
}

QByteArray UpdateClient::descriptionText(const Description &description)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("file"));
    writer.writeAttribute(QStringLiteral("Url"), description.url);
    writer.writeAttribute(QStringLiteral("ThreadCount"), QString::number(description.threadCount));
    writer.writeAttribute(QStringLiteral("SavePath"), description.savePath);
    writer.writeAttribute(QStringLiteral("Version"), description.version);
    writer.writeEndElement();
    writer.writeEndDocument();
    return text;
}

bool UpdateClient::readDescription(const QString &fileName, Description &description, QString *why)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    const QXmlStreamAttributes attributes = reader.attributes();
    description.url = attributes.value(QLatin1String("Url")).toString();
    description.savePath = attributes.value(QLatin1String("SavePath")).toString();
    description.version = attributes.value(QLatin1String("Version")).toString();
    const int threads = attributes.value(QLatin1String("ThreadCount")).toInt();
    description.threadCount = threads > 0 ? threads : 1;
    return true;
}

void UpdateClient::startDownloadProcess(
    const QString &productName, const QString &version, const QString &url, const QString &description)
{
    Q_UNUSED(productName)
    if (version.isEmpty())
        return;
    // The version becomes a folder name and is compared as a number later.
    if (!UpdatePaths::isVersionName(version)) {
        LogUtils::update(logText("版本号无效:%0", version));
        return;
    }
    const QString folder = versionFolder(version);
    const QString rdl = folder + QLatin1String("/update.rdl");
    if (QFileInfo::exists(rdl)) {
        Description existing;
        QString why;
        if (!readDescription(rdl, existing, &why))
            LogUtils::update(withCause(logText("rdl open ERROR:%0", version), why));
        if (existing.version == version && existing.url == url) {
            // One written before descriptions were kept to their owner.
            QFile::setPermissions(rdl, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            startDownloadCopy();
        } else {
            LogUtils::update(QStringLiteral("rdl exists, createUpdateFile"));
            createUpdateFile(product(), version, url, description);
        }
    } else if (!QFileInfo::exists(folder + QLatin1String("/update.txt"))) {
        LogUtils::update(QStringLiteral("rdl and update not exists, createUpdateFile"));
        createUpdateFile(product(), version, url, description);
    }
}

void UpdateClient::createUpdateFile(
    const QString &productName, const QString &version, const QString &url, const QString &description)
{
    FileOperate::deleteFolder(QFileInfo(installationFolder() + QLatin1String("/data/update")));
    const QString folder
        = installationFolder() + QLatin1String("/data/update/") + productName + QLatin1Char('/') + version;
    QString why;
    if (!FolderMaker::makePath(folder, &why))
        LogUtils::update(withCause(logText("无法创建更新目录:%0", folder), why));
    // The description goes first: a folder with "update.txt" and no
    // "update.rdl" counts as a finished download.
    QSaveFile rdl(folder + QLatin1String("/update.rdl"));
    // The URL may carry a password: the file is its owner's alone from the
    // first byte (the permissions go to the file written aside, before any
    // byte, and come with it when it takes the name).
    if (rdl.open(QIODevice::WriteOnly) && rdl.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        rdl.write(descriptionText({ url, 1, folder, version }));
        if (!rdl.commit())
            LogUtils::update(withCause(QStringLiteral("update.rdl open failer"), rdl.errorString()));
    } else {
        LogUtils::update(withCause(QStringLiteral("update.rdl open failer"), rdl.errorString()));
        rdl.cancelWriting();
    }
    QSaveFile text(folder + QLatin1String("/update.txt"));
    if (text.open(QIODevice::WriteOnly)) {
        text.write(QTextCodec::codecForLocale()->fromUnicode(description + QLatin1Char('\n')));
        if (!text.commit())
            LogUtils::update(withCause(QStringLiteral("update.txt open failer"), text.errorString()));
    } else {
        LogUtils::update(withCause(QStringLiteral("update.txt open failer"), text.errorString()));
    }
    startDownloadCopy();
}

void UpdateClient::startDownloadCopy()
{
    startChainCopy(installationFolder() + QLatin1Char('/') + m_programFileName,
        { QStringLiteral("-downloadupdate"), QLatin1String(ChainMarker) });
}

void UpdateClient::downoadUpdate()
{
    LogUtils::update(QString::fromUtf8("开始下载升级文件"));
    UserConfig::setValue(QStringLiteral("UpdateSkip"), 0);
    const QString version = FileOperate::versionFolderName(QDir(productFolder()));
    if (version.isEmpty())
        return;
    const QString folder = versionFolder(version);
    Description description;
    QString why;
    if (!readDescription(folder + QLatin1String("/update.rdl"), description, &why)) {
        LogUtils::update(withCause(QString::fromUtf8("严重错误！！！！！！！！！update.rdl文件打开失败或不存在"), why));
        return;
    }
    // An older or the same version is never fetched: a genuine old package
    // would put the installation back on a release it has left.
    const QString installed = UpdatePaths::installedVersion(installationFolder(), product());
    if (!installed.isEmpty() && UpdatePaths::compareVersions(version, installed) <= 0) {
        LogUtils::update(logText("更新版本 %0 不高于已安装版本 %1，不下载", version, installed));
        FileUtils::deleteDir(folder);
        return;
    }
    // Without a key nothing downloaded could ever be trusted: do not fetch.
    if (updatePublicKey().size() != Ed25519Signature::publicKeySize) {
        LogUtils::update(logText("未设置有效的更新公钥 %0，不下载更新", QLatin1String(PublicKeyKey)));
        return;
    }
    const QUrl url(description.url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.fileName().isEmpty()) {
        LogUtils::update(logText("更新包地址无效:%0", UrlPasswords::shown(description.url)));
        return;
    }

    LogUtils::update(QString::fromUtf8("启动http下载任务"));
    // The package always goes into this version folder, whatever the
    // description file says.
    qint64 announced = 0;
    auto *download = new HttpDownload(this);
    connect(download, &HttpDownload::senddownloadinfo, this, &UpdateClient::getDownloadInfo, Qt::DirectConnection);
    download->append(description.url, folder, description.threadCount);
    download->start(false);
    announced = download->totalSize();
    if (!download->lastError().isEmpty()) {
        // What arrived stays beside the description when it can be resumed;
        // the log says which way the next start goes.
        const bool resumable = QFileInfo::exists(folder + QLatin1Char('/') + url.fileName() + QLatin1String(".lrdl"));
        LogUtils::update(resumable ? logText("更新包下载未完成，下次启动时继续:%0", download->lastError())
                                   : logText("更新包下载失败，下次启动时重新下载:%0", download->lastError()));
        return;
    }

    const QString package = folder + QLatin1Char('/') + url.fileName();
    const QFileInfo packageInfo(package);
    const qint64 localSize = packageInfo.exists() ? packageInfo.size() : 0;
    if (localSize != announced) {
        LogUtils::update(logText("更新包大小不一致，本地更新包大小:%0,服务器更新包大小%1", QString::number(localSize),
            QString::number(announced)));
        FileUtils::deleteDir(folder);
        return;
    }
    LogUtils::update(logText("更新包路径:%0 Exist:%1", package, QString::number(packageInfo.exists() ? 1 : 0)));
    if (!packageInfo.exists())
        return;
    const PackageCheck check = verifyPackage(package, description.url, version);
    // Without a signature the package is neither taken nor thrown away: it
    // stays in its version folder, still described, and the next start
    // downloads it again whole (the download resumes partial files only)
    // before it asks for the signature once more.
    if (check == PackageCheck::Unavailable)
        return;
    if (check == PackageCheck::Refused) {
        FileUtils::deleteDir(folder);
        return;
    }
    if (!FileUtils::unzip(package, folder)) {
        FileUtils::deleteDir(folder);
        return;
    }
    // The engine's own files live there; the apply refuses such a package.
    if (QFileInfo::exists(folder + QLatin1String("/data"))) {
        LogUtils::update(logText("更新包中含有 data 文件夹，不安装:%0", package));
        FileUtils::deleteDir(folder);
        return;
    }
    LogUtils::update(logText("解压状态:%0", QStringLiteral("1")));
    // The package goes before the description: a kill in between leaves a
    // download that is finished again on the next start, never a package
    // that would be applied into the installation.
    QFile::remove(package);
    QFile::remove(folder + QLatin1String("/downloadrecord.txt"));
    QFile::remove(folder + QLatin1String("/update.rdl"));
}

UpdateClient::PackageCheck UpdateClient::verifyPackage(
    const QString &package, const QString &url, const QString &version)
{
    const QByteArray key = updatePublicKey();
    if (key.size() != Ed25519Signature::publicKeySize) {
        LogUtils::update(logText("未设置有效的更新公钥 %0，不安装更新", QLatin1String(PublicKeyKey)));
        return PackageCheck::Refused;
    }
    QString why;
    const QString sigUrl = signatureUrl(url);
    const QByteArray signature = fetchSmallFile(sigUrl, SignatureMaxBytes, why);
    if (signature.size() != Ed25519Signature::signatureSize) {
        LogUtils::update(logText("更新包签名文件无法获取:%0 %1", UrlPasswords::shown(sigUrl),
            why.isEmpty() ? QStringLiteral("%1 bytes").arg(signature.size()) : why));
        return PackageCheck::Unavailable;
    }
    const QByteArray sha256 = fileSha256(package, &why);
    if (sha256.isEmpty()) {
        LogUtils::update(withCause(logText("更新包无法读取:%0", package), why));
        return PackageCheck::Refused;
    }
    const QByteArray text = signedText(product(), version, sha256);
    const bool valid
        = Ed25519Signature::verify(key, signature, reinterpret_cast<const uchar *>(text.constData()), text.size());
    // The product and version say what the signature was checked against.
    LogUtils::update(valid ? logText("更新包签名验证通过:%0", package)
                           : logText("更新包签名验证失败:%0", package) + QString::fromUtf8(" 产品:") + product()
                + QString::fromUtf8(" 版本:") + version);
    return valid ? PackageCheck::Verified : PackageCheck::Refused;
}

void UpdateClient::getDownloadInfo(const QString &error, qint64 minspeed, qint64 maxspeed, qint64 averagespeed)
{
    // The argument lives as long as the download copy, which ends right after.
    auto *args = new DownloadInfoEventArgs(this);
    args->setEngine(engine());
    args->set_ErrorDescription(error);
    args->set_MinSpeed(minspeed);
    args->set_MaxSpeed(maxspeed);
    args->set_AverageSpeed(averagespeed);
    args->set_CustomerNo(UserConfig::getValue(QStringLiteral("System/CustomerNo")).toString());
    const UserInput::Unattended ended;
    if (engine())
        emit OnEndUpdate(scriptValue(), args->scriptValue());
}

QString UpdateClient::getUpdateFileVersion()
{
    const QString version = FileOperate::versionFolderName(QDir(productFolder()));
    if (version.isEmpty())
        return QString();
    const QString folder = versionFolder(version);
    const bool described = QFileInfo::exists(folder + QLatin1String("/update.rdl"));
    const bool hasText = QFileInfo::exists(folder + QLatin1String("/update.txt"));
    FileOperate::resetFileCount();
    const int count = FileOperate::countFiles(QFileInfo(folder));
    return !described && hasText && count > 2 ? version : QString();
}

void UpdateClient::startUpdate(const QString &version)
{
    if (version.isEmpty()) {
        LogUtils::update(QString::fromUtf8("开始更新，但版本号为空"));
        return;
    }
    const QString folder = versionFolder(version);
    if (!UpdatePaths::isVersionName(version) || QFileInfo::exists(folder + QLatin1String("/update.rdl"))
        || !QFileInfo::exists(folder + QLatin1String("/update.txt"))) {
        LogUtils::update(logText("没有可安装的更新:%0", version));
        return;
    }
    const QString program = folder + QLatin1Char('/') + m_programFileName;
    // A package without the engine is applied by a copy of this one.
    if (!QFileInfo::exists(program)) {
        QFile::copy(QCoreApplication::applicationFilePath(), program);
        QFile::setPermissions(program, QFile::permissions(QCoreApplication::applicationFilePath()));
    }
    LogUtils::update(logText("启动升级进程,%0,参数:-update %1", program, product()));
    if (!startChainCopy(program, { QStringLiteral("-update"), product() })) {
        LogUtils::update(logText("启动升级进程失败，程序继续运行:%0", program));
        return;
    }
    PageManager::deleteTrayIcon();
    LogUtils::update(QString::fromUtf8("关闭主进程Q_OS_WIN"));
    ProcessTerminator::terminateNow(0);
}

bool UpdateClient::isOnline()
{
    return NetworkState::hasActiveInterface();
}

void UpdateClient::clearUpdateFile()
{
    LogUtils::update(QString::fromUtf8("更新文件拷贝完毕, 休眠1秒钟"));
    FileOperate::waitWithEvents(1000);
    const QString installation = installationFolder();
    const QString target = installation + QLatin1Char('/') + m_programFileName;
    const QString own = QCoreApplication::applicationFilePath();
    const bool copied = QFile::copy(own, target);
    if (copied)
        QFile::setPermissions(target, QFile::permissions(own));
    LogUtils::update(QString::fromUtf8("拷贝程序文件%0 为 %1 状态：%2")
                         .replace(QLatin1String("%0"), own)
                         .replace(QLatin1String("%1"), target)
                         .replace(QLatin1String("%2"), QString::number(copied ? 1 : 0)));
    FileOperate::waitWithEvents(500);
    LogUtils::update(logText("创建清理更新文件的进程，路径:%0", target));
    startChainCopy(target, { QStringLiteral("-clearupdate"), QLatin1String(ChainMarker) });
}

void UpdateClient::restartInstallation(const QString &installation)
{
    const QString program = installation + QLatin1Char('/') + programFileName();
    LogUtils::update(logText("更新失败，保留更新文件，启动原程序，路径：%0", program));
    startChainCopy(program, {});
}
