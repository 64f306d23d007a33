#pragma once

#include "ui/widget.h"

#include <QStringList>
#include <QVariant>

// An INI file of the script's choice, with the conventions of the engine's own
// settings files. Each object has its own file, read from the disk at every
// call: another program (a person editing a printer setting, a second till)
// may change it at any time, and a value written here never writes back
// anything read before that change.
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
    QString m_path;
};
