#include "platform/desktopshell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {
// A file manager that is started on demand needs a moment; a session without
// one answers at once with an error.
const int fileManagerTimeoutMs = 3000;

bool askFileManagerToSelect(const QString &absoluteFile)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList(QUrl::fromLocalFile(absoluteFile).toString()) << QString();
    return bus.call(call, QDBus::Block, fileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}
} // namespace

bool DesktopShell::openPath(const QString &absolutePath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

void DesktopShell::showInFolder(const QString &absoluteFile)
{
    if (!askFileManagerToSelect(absoluteFile))
        openPath(QFileInfo(absoluteFile).absolutePath());
}
