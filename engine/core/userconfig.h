#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The per-user settings file "data/user.cfg" of the program folder. All state
// is process-wide; the host makes one instance per script engine.
class UserConfig : public QObject
{
    Q_OBJECT
public:
    explicit UserConfig(QObject *parent = nullptr);
    ~UserConfig() override;

public slots:
    static void setValue(const QString &key, const QVariant &value);
    static QVariant getValue(const QString &key);
};
