/*
 * Routes SysConfig's static calls to one process-wide SharedSettings over vesk.cfg in the program
 * folder. Making or destroying any instance closes it, so the next access reads the file again.
 * Values from scripts pass through ScriptConversion::fromScript before they are written.
 */
#include "core/sysconfig.h"

#include "core/appfiles.h"
#include "core/logutils.h"
#include "core/scriptconversion.h"
#include "core/sharedsettings.h"
#include "platform/autostartentry.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

SharedSettings &sysSettings()
{
    // The static is built on the first call; the path is asked for only when the settings open.
    static SharedSettings settings([] { return AppFiles::appFilePath(QStringLiteral("vesk.cfg")); });
    return settings;
}

} // namespace

SysConfig::SysConfig(QObject *parent)
    : QObject(parent)
{
    sysSettings().close();
}

SysConfig::~SysConfig()
{
    sysSettings().close();
}

void SysConfig::setValue(const QString &key, const QVariant &value)
{
    sysSettings().setValue(key, ScriptConversion::fromScript(value));
}

QVariant SysConfig::getValue(const QString &key)
{
    return sysSettings().value(key);
}

QString SysConfig::getString(const QString &key)
{
    return getValue(key).toString();
}

QString SysConfig::get_Version()
{
    return QStringLiteral(VESK_VERSION_TEXT);
}

void SysConfig::setAutoRun(bool value)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    const QString name = QStringLiteral("vesk");
    // A failed write is only logged, with the entry's path; the script gets no error.
    if (!AutostartEntry::write(name, program, value))
        LogUtils::error(QStringLiteral("SysConfig.setAutoRun: cannot write ") + AutostartEntry::path(name));
}
