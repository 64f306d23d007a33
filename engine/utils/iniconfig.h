#pragma once

#include "platform/filestamp.h"
#include "ui/widget.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

// An INI file of the script's choice, with the conventions of the engine's own
// settings files. Each object has its own file. Another program (a person
// editing a printer setting, a second till) may change it at any time: what
// was read is used only while the file is provably the same one, and a value
// written here changes that one key in the file as it is on the disk, never
// writing back anything read before, nor rewriting what others wrote.
class IniConfig : public Widget
{
    Q_OBJECT
public:
    IniConfig();
    ~IniConfig() override;

public slots:
    bool createSetting(const QString &fileName);
    bool setValue(const QString &key, const QVariant &value);
    QVariant getValue(const QString &key);
    QStringList childGroups();

private:
    void readIfChanged();

    QString m_path;
    QByteArray m_nativePath;
    // What the file was when read, and whether that still holds for it.
    FileStamp m_stamp;
    bool m_read = false;
    QSettings::SettingsMap m_values;
    QStringList m_groups;
};
