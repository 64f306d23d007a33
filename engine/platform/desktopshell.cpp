/*
 * Opens local paths through Qt's desktop services and shows a file in its folder through the
 * optional file-manager library, which is bound once.
 */
#include "platform/desktopshell.h"

#include "platform/filemanagerplugin.h"
#include "platform/sharedlibrary.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

bool askFileManagerToSelect(const QString &absoluteFile)
{
    static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("filemanager"));
    static ShowInFileManagerFunction show = nullptr;
    static const bool bound = library.bind(show, "vesk_show_in_file_manager");
    return bound && show(absoluteFile);
}

} // namespace

bool DesktopShell::openPath(const QString &absolutePath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

void DesktopShell::showInFolder(const QString &absoluteFile)
{
    // When the library is missing or the file manager declines, the file's parent folder opens
    // instead.
    if (!askFileManagerToSelect(absoluteFile))
        openPath(QFileInfo(absoluteFile).absolutePath());
}
