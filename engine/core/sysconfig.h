#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The engine's own settings file "vesk.cfg" in the program folder. All state is
// process-wide; the host makes one instance per script engine.
class SysConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Version READ get_Version)
public:
    explicit SysConfig(QObject *parent = nullptr);
    ~SysConfig() override;

    // The value of a key converted to text; the empty text for a missing key.
    static QString getString(const QString &key);

public slots:
    static void setValue(const QString &key, const QVariant &value);
    static QVariant getValue(const QString &key);
    static QString get_Version();
    static void setAutoRun(bool value);
};
