#include "platform/autostartentry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Exec quoting of the desktop entry format: the argument in double quotes
// with ", `, $ and \ escaped, then \ doubled once more for the string value,
// and % doubled because it starts field codes.
QString execArgument(const QString &program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return quoted;
}

} // namespace

QString AutostartEntry::path(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart/") + name
        + QLatin1String(".desktop");
}

bool AutostartEntry::write(const QString &name, const QString &program, bool enabled)
{
    const QString file = path(name);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QString text = QLatin1String("[Desktop Entry]\nType=Application\nName=") + name + QLatin1String("\nExec=")
        + execArgument(program) + QLatin1String("\nHidden=") + QLatin1String(enabled ? "false" : "true")
        + QLatin1String("\nX-GNOME-Autostart-enabled=") + QLatin1String(enabled ? "true" : "false")
        + QLatin1String("\n");
    out.write(text.toUtf8());
    return out.commit();
}
