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
    CustomConfig::setFileNameAndPath(destination + QLatin1String("/vesk.cfg"));
    const QVariant setting = CustomConfig::getValue(QStringLiteral("System/UpdateOnlyIfDoesntExist"));
    // An INI value with commas reads as a list; its text is what was written.
    const QString skipText = setting.type() == QVariant::StringList ? setting.toStringList().join(QLatin1String(", "))
                                                                    : setting.toString();
    const QStringList skipList = skipText.split(QLatin1Char(' '));

    FileOperate operate;
    FileOperate::resetFileCount();
    const int count = FileOperate::countFiles(QFileInfo(source));
    LogUtils::update(QString::fromUtf8("检测到升级文件数:%0").replace(QLatin1String("%0"), QString::number(count)));

    ProgressBar progress;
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
    if (applied)
        client.clearUpdateFile();
    else
        UpdateClient::restartInstallation(destination);
    return applied;
}
