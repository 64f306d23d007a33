#pragma once

#include "ui/widget.h"

#include <QAction>
#include <QPointer>

// A menu or tool-bar entry. Triggering it runs the same click logic as a
// button, so scripts handle it with add_Click.
class Action : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(bool IsEnabled READ get_IsEnabled WRITE set_IsEnabled)
    Q_PROPERTY(bool Checked READ get_Checked WRITE set_Checked)
    Q_PROPERTY(QString ShortCut READ get_ShortCut WRITE set_ShortCut)
public:
    Action();
    ~Action() override;

    QString get_Text() const;
    void set_Text(const QString &value);
    bool get_IsEnabled() const;
    void set_IsEnabled(bool value);
    bool get_Checked() const;
    void set_Checked(bool value);
    QString get_ShortCut() const { return m_shortCut; }
    void set_ShortCut(const QString &value);

    QAction *action() const { return m_action; }

protected slots:
    void onTriggered();

private:
    QPointer<QAction> m_action;
    QString m_shortCut = QLatin1String("");
};
