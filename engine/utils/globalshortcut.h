#pragma once

#include "core/control.h"

#include <QList>
#include <QPointer>

class GlobalHotKey;

// One registered hot key of a GlobalShortcut and its script handler.
class GlobalShortcutElement : public Control
{
    Q_OBJECT
public:
    GlobalShortcutElement(const QString &key, const QScriptValue &receiver, const QScriptValue &function);

    QString key() const { return m_key; }
    bool isRegistered() const;
    // The script object handlers see as the sender.
    void setSender(Control *sender) { m_sender = sender; }

signals:
    void hotkeyActive(QScriptValue sender, QScriptValue key);

private slots:
    void raiseHotKeyActived();

private:
    QString m_key;
    GlobalHotKey *m_hotKey = nullptr;
    QPointer<Control> m_sender;
};

// Script object holding system-wide hot keys: key combinations that reach
// the application while another program has the keyboard focus.
class GlobalShortcut : public Control
{
    Q_OBJECT
public:
    GlobalShortcut();
    ~GlobalShortcut() override;

public slots:
    bool addHotKey(const QString &key, const QScriptValue &receiver, const QScriptValue &function);
    void removeHotKey(const QString &key);

private:
    GlobalShortcutElement *find(const QString &key) const;

    QList<GlobalShortcutElement *> m_elements;
};
