#include "devices/portnames.h"

#include "core/appfiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// "COM3" -> 3; 0 when the rest of the name is not a positive number.
int portNumber(const QString &name)
{
    bool ok = false;
    const int number = name.mid(3).toInt(&ok);
    return ok && number > 0 && !name.mid(3).startsWith(QLatin1Char('+')) ? number : 0;
}

bool isSerialPath(const QString &path)
{
    return path.startsWith(QLatin1String("/dev/tty")) || path.startsWith(QLatin1String("/dev/pts/"))
        || path.startsWith(QLatin1String("/dev/serial/"));
}

// Judged on the path's text: a link the deployment put in the program folder
// (to /dev/usb/lp0, say) is its own choice, a ".." in a setting is not.
bool insideProgramFolder(const QString &cleanPath)
{
    QString folder = QDir::cleanPath(AppFiles::getAppPath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return cleanPath.startsWith(folder) && cleanPath.size() > folder.size();
}

} // namespace

PortNames::Target PortNames::resolve(const QString &portName, const QMap<QString, QString> &configured)
{
    const bool serial = portName.startsWith(QLatin1String("COM"));
    const bool parallel = portName.startsWith(QLatin1String("LPT"));
    if (serial || parallel) {
        const QString mapped = configured.value(portName).trimmed();
        if (!mapped.isEmpty()) {
            const QString path = QDir::cleanPath(AppFiles::appFilePath(mapped));
            if (QDir::isRelativePath(mapped) && !insideProgramFolder(path))
                return { Refused, mapped };
            // A link to a terminal (socat's, udev's) is the terminal.
            const QString real = QFileInfo(path).canonicalFilePath();
            const bool device = (real.isEmpty() ? path : real).startsWith(QLatin1String("/dev/"));
            return { serial && device ? Serial : DeviceFile, path };
        }
        const int number = portNumber(portName);
        if (number == 0)
            return { serial ? Serial : DeviceFile, portName };
        return {
            serial ? Serial : DeviceFile,
            QStringLiteral("%1%2").arg(serial ? QLatin1String("/dev/ttyS") : QLatin1String("/dev/lp")).arg(number - 1)
        };
    }
    if (portName.startsWith(QLatin1Char('/')))
        return { isSerialPath(portName) ? Serial : DeviceFile, portName };
    return { Spooler, portName };
}
