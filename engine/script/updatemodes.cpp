/*
 * Carries the update chain's start-up modes and the wait for an apply that another process is
 * doing. UpdateModes::run picks one of three mode functions by the first argument; each logs its
 * steps and ends the process through ProcessTerminator instead of returning to the caller.
 * finishInterruptedApply asks ApplyTransaction::recover about the installation folder and, while
 * the answer is Busy, keeps polling with a window that lets the user leave.
 */
#include "script/updatemodes.h"

#include "core/logutils.h"
#include "core/updatepaths.h"
#include "platform/processterminator.h"
#include "script/host.h"
#include "update/applytransaction.h"
#include "update/fileoperate.h"
#include "update/updateapply.h"
#include "update/updateclient.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// How often a start that waits for a running apply looks again.
const int ApplyPollMs = 500;

// Shown while another process applies an update: the user sees why nothing
// starts, and may leave without touching the apply.
class ApplyWaitWindow : public QWidget
{
public:
    // The window's only button closes it, and closing is all the window does, so leaving the wait
    // never touches the apply.
    ApplyWaitWindow()
    {
        setWindowTitle(QString::fromUtf8("正在安装更新"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString::fromUtf8("正在安装更新，请稍候……\n安装完成后程序将继续启动。"), this));
        auto *quit = new QPushButton(QString::fromUtf8("退出"), this);
        layout->addWidget(quit);
        QObject::connect(quit, &QPushButton::clicked, this, &QWidget::close);
    }
    bool left() const { return m_left; }

protected:
    // Both the button and the window frame's close pass through here, so m_left is set whichever
    // way the user leaves.
    void closeEvent(QCloseEvent *event) override
    {
        m_left = true;
        QWidget::closeEvent(event);
    }

private:
    bool m_left = false;
};

// The download mode needs the script engine: when initEngine fails it returns exit code 1 and
// nothing is downloaded.
int runDownloadUpdate()
{
    // The host is never destroyed: the process ends at once below.
    auto *host = new Host;
    if (!host->initEngine()) {
        delete host;
        return 1;
    }
    LogUtils::update(QString::fromUtf8("---------DownloadSetup---------下载进程开始启动，参数-downloadupdate"));
    host->runDownloadUpdateScript();
    LogUtils::update(QString::fromUtf8("---------DownloadSetup---------下载进程结束"));
    ProcessTerminator::terminateNow(0);
}

int runUpdate()
{
    LogUtils::update(QString::fromUtf8("-----------UpdateSetup--------升级进程开始启动"));
    UpdateApply::applyUpdate();
    LogUtils::update(QString::fromUtf8("-----------UpdateSetup--------更新进程结束"));
    ProcessTerminator::terminateNow(0);
}

// Runs after an apply. It deletes data/update under the current directory and logs how many files
// are left. It runs the update script only when the engine starts, since a failed initEngine skips
// just the script. It then always launches the program detached and ends.
int runClearUpdate()
{
    LogUtils::update(QString::fromUtf8("启动清理进程"));
    const QString updateFolder = QDir::currentPath() + QLatin1String("/data/update");
    LogUtils::update(QString::fromUtf8("开始删除更新文件"));
    FileOperate::deleteFolder(QFileInfo(updateFolder));
    FileOperate::resetFileCount();
    // Nothing left counts as nothing, not as the one missing path.
    const int left = QFileInfo::exists(updateFolder) ? FileOperate::countFiles(QFileInfo(updateFolder)) : 0;
    LogUtils::update(
        QString::fromUtf8("删除完毕，剩余文件总数:%0").replace(QLatin1String("%0"), QString::number(left)));
    LogUtils::update(QString::fromUtf8("清理进程结束"));
    auto *host = new Host;
    if (host->initEngine()) {
        LogUtils::update(QString::fromUtf8("开始执行更新脚本文件"));
        const bool ran = host->runUpdateScript();
        LogUtils::update(QString::fromUtf8("执行更新脚本文件，状态:%0。注:更新脚本文件可能不存在")
                             .replace(QLatin1String("%0"), QString::number(ran ? 1 : 0)));
    }
    // The restarted program is taken from the current directory, not from the update folder just
    // removed.
    const QString program = QDir::currentPath() + QLatin1Char('/') + UpdateClient::programFileName();
    LogUtils::update(QString::fromUtf8("更新完毕，启动更新后的程序，路径：%0").replace(QLatin1String("%0"), program));
    QProcess::startDetached(program, {});
    ProcessTerminator::terminateNow(0);
}

} // namespace

// The match is exact and case-sensitive; any other first argument gets -1, and the caller goes on
// with a normal start.
int UpdateModes::run(const QString &mode)
{
    if (mode == QLatin1String("-downloadupdate"))
        return runDownloadUpdate();
    if (mode == QLatin1String("-update"))
        return runUpdate();
    if (mode == QLatin1String("-clearupdate"))
        return runClearUpdate();
    return -1;
}

bool UpdateModes::finishInterruptedApply()
{
    const QString installation = UpdatePaths::installationFolder(QDir::currentPath());
    // Any answer but Busy lets the start go on at once, without showing the window.
    if (ApplyTransaction::recover(installation) != ApplyTransaction::Recovery::Busy)
        return true;
    // However long the apply takes, nothing of the installation runs before
    // it has ended: until then its files are part old, part new.
    LogUtils::update(QString::fromUtf8("另一个进程正在安装更新，等待安装结束后再启动"));
    ApplyWaitWindow window;
    window.show();
    // recover is asked again every ApplyPollMs (500 ms), with events processed in between, so the
    // window stays responsive and the loop ends as soon as the other process finishes.
    while (ApplyTransaction::recover(installation) == ApplyTransaction::Recovery::Busy) {
        FileOperate::waitWithEvents(ApplyPollMs);
        if (window.left()) {
            LogUtils::update(QString::fromUtf8("等待更新安装时退出，更新安装未受影响"));
            return false;
        }
    }
    LogUtils::update(QString::fromUtf8("更新安装已结束，继续启动"));
    return true;
}
