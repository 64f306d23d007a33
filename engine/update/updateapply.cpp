/*
 * Applies the version folder that is the current directory over its installation, after refusing
 * one that is not newer than the installed version or that holds a data folder; a refused folder
 * is deleted and the installation restarted. The skip list comes from the
 * System/UpdateOnlyIfDoesntExist setting in vesk.cfg. The file count sets a progress bar's range,
 * and FileCopyStart feeds the bar. On success the version is recorded and the update files are
 * cleared; on failure the installation is restarted.
 */
#include "update/updateapply.h"

#include "controls/progressbar.h"
#include "core/customconfig.h"
#include "core/logutils.h"
#include "core/updatepaths.h"
#include "update/fileoperate.h"
#include "update/updateclient.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

bool UpdateApply::applyUpdate()
{
    const QString source = QDir::currentPath();
    // Only a folder in the installation's update area is ever applied: any
    // other folder would be copied over whatever lies above it.
    if (!UpdatePaths::isVersionFolder(source)) {
        LogUtils::update(QString::fromUtf8("当前目录不是更新版本目录，不安装:%0").replace(QLatin1String("%0"), source));
        return false;
    }
    const QString destination = UpdatePaths::installationFolder(source);
    const QString version = QFileInfo(source).fileName();
    const QString product = QFileInfo(QFileInfo(source).absolutePath()).fileName();
    const QString installed = UpdatePaths::installedVersion(destination, product);
    QString refusal;
    // An empty installed version means none is recorded, and any version passes; an equal version
    // is refused just as an older one is.
    if (!installed.isEmpty() && UpdatePaths::compareVersions(version, installed) <= 0)
        refusal = QString::fromUtf8("更新版本 %1 不高于已安装版本 %2，不安装").arg(version, installed);
    else if (QFileInfo::exists(source + QLatin1String("/data")))
        refusal = QString::fromUtf8("更新文件中含有 data 文件夹，不安装:%1").arg(source);
    if (!refusal.isEmpty()) {
        // Kept, it would be offered and refused again at every start.
        LogUtils::update(refusal);
        FileOperate::deleteFolder(QFileInfo(source));
        UpdateClient::restartInstallation(destination);
        return false;
    }
    CustomConfig::setFileNameAndPath(destination + QLatin1String("/vesk.cfg"));
    const QVariant setting = CustomConfig::getValue(QStringLiteral("System/UpdateOnlyIfDoesntExist"));
    // An INI value with commas reads as a list; its text is what was written.
    const QString skipText = setting.type() == QVariant::StringList ? setting.toStringList().join(QLatin1String(", "))
                                                                    : setting.toString();
    // Names are matched against file names only, whatever folder the file sits in.
    const QStringList skipList = skipText.split(QLatin1Char(' '));

    FileOperate operate;
    FileOperate::resetFileCount();
    const int count = FileOperate::countFiles(QFileInfo(source));
    LogUtils::update(QString::fromUtf8("检测到升级文件数:%0").replace(QLatin1String("%0"), QString::number(count)));

    ProgressBar progress;
    // For count files the bar runs from 0 to count - 1.
    progress.setRange(0, count - 1);
    progress.set_Value(0);
    progress.set_StepValue(1);
    progress.placeAtScreenCorner(40, 350);
    progress.showBar();
    QObject::connect(&operate, &FileOperate::FileCopyStart, &progress, &ProgressBar::valueChanged);

    UpdateClient client;
    LogUtils::update(QString::fromUtf8("----------开始拷贝文件---------"));
    const bool applied = operate.copyFolder(QDir(source), QDir(destination), true, skipList);
    progress.closeBar();
    if (applied) {
        UpdatePaths::recordInstalledVersion(destination, product, version);
        client.clearUpdateFile();
    } else
        UpdateClient::restartInstallation(destination);
    return applied;
}
