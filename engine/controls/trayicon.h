#pragma once

#include "ui/widget.h"

#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

// The application's icon in the system tray. Clicks on it raise the click
// events at once; its context-menu request opens the control's popup menu.
class TrayIcon : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
    Q_PROPERTY(bool HasMessage READ get_HasMessage WRITE set_HasMessage)
public:
    TrayIcon();
    ~TrayIcon() override;

    QString get_Text() const { return m_text; }
    void set_Text(const QString &value);
    QString get_Icon() const { return m_iconPath; }
    void set_Icon(const QString &value);
    bool get_HasMessage() const { return m_hasMessage; }
    void set_HasMessage(bool value) { m_hasMessage = value; }

    // Empty where the desktop has no tray.
    QRect geometry() const;
    QSystemTrayIcon *trayIcon() const;

public slots:
    void show();
    void hide();
    void showMessage(const QString &title, const QString &text, int time);
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

private:
    QPointer<QSystemTrayIcon> m_trayIcon;
    QString m_text = QLatin1String("");
    QString m_iconPath = QLatin1String("");
    bool m_hasMessage = false;
};
