// The session bus, built as a library of its own: Qt D-Bus and the bus client
// libraries are mapped only when a script first shows a file in its folder.
#include "platform/filemanagerplugin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace {
// A file manager that is started on demand needs a moment; a session without
// one answers at once with an error.
const int fileManagerTimeoutMs = 3000;
} // namespace

extern "C" Q_DECL_EXPORT bool vesk_show_in_file_manager(const QString &absoluteFile)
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
