/*
 * Routes UserConfig's static calls to one process-wide SharedSettings over data/user.cfg. Making
 * or destroying any instance closes it, so the file is read again on the next access.
 */
#include "core/userconfig.h"

#include "core/appfiles.h"
#include "core/scriptconversion.h"
#include "core/sharedsettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

SharedSettings &userSettings()
{
    static SharedSettings settings([] {
        // If the data folder is missing, it is made when the settings first open, before the path
        // is returned.
        const QString folder = AppFiles::appFilePath(QStringLiteral("data"));
        if (!QFileInfo::exists(folder))
            QDir().mkdir(folder);
        return folder + QLatin1String("/user.cfg");
    });
    return settings;
}

} // namespace

UserConfig::UserConfig(QObject *parent)
    : QObject(parent)
{
    userSettings().close();
}

UserConfig::~UserConfig()
{
    userSettings().close();
}

void UserConfig::setValue(const QString &key, const QVariant &value)
{
    userSettings().setValue(key, ScriptConversion::fromScript(value));
}

QVariant UserConfig::getValue(const QString &key)
{
    return userSettings().value(key);
}
