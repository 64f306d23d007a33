#pragma once

#include "ui/widget.h"

#include <QStringList>
#include <QVariant>

class QSettings;

// An INI file of the script's choice, with the conventions of the engine's own
// settings files. Each object has its own file.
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
    QSettings *m_settings = nullptr;
};
