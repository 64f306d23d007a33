/*
 * Wraps a QSystemTrayIcon made in the constructor and registers it with PageManager and as the
 * control's widget. Property writes and show, hide and message calls are forwarded to it.
 * Activation reasons become script events or the popup menu. Each call checks the guarded pointer,
 * so once the tray object is gone the calls do nothing.
 */
#include "controls/trayicon.h"

#include "core/resourceloader.h"
#include "ui/pagemanager.h"

#include <QIcon>

TrayIcon::TrayIcon()
    : m_trayIcon(new QSystemTrayIcon)
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayIcon::trayActivated);
    setWidget(m_trayIcon);
    PageManager::setTrayIcon(m_trayIcon);
}

TrayIcon::~TrayIcon() = default;

QSystemTrayIcon *TrayIcon::trayIcon() const
{
    return m_trayIcon;
}

void TrayIcon::set_Text(const QString &value)
{
    m_text = value;
    if (m_trayIcon)
        m_trayIcon->setToolTip(value);
}

void TrayIcon::set_Icon(const QString &value)
{
    m_iconPath = value;
    const std::unique_ptr<QIcon> icon = ResourceLoader::loadIcon(value);
    if (icon && m_trayIcon)
        m_trayIcon->setIcon(*icon);
}

QRect TrayIcon::geometry() const
{
    // Also empty when the desktop has no tray, so callers get an empty rectangle instead of a
    // position that cannot be shown.
    if (!m_trayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return QRect();
    return m_trayIcon->geometry();
}

void TrayIcon::show()
{
    if (m_trayIcon)
        m_trayIcon->setVisible(true);
}

void TrayIcon::hide()
{
    if (m_trayIcon)
        m_trayIcon->setVisible(false);
}

void TrayIcon::showMessage(const QString &title, const QString &text, int time)
{
    if (m_trayIcon)
        m_trayIcon->showMessage(title, text, QSystemTrayIcon::Information, time);
}

// Any reason other than these three is ignored.
void TrayIcon::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        showPopupMenu();
        break;
    case QSystemTrayIcon::DoubleClick:
        emit OnDoubleClick(scriptValue());
        break;
    case QSystemTrayIcon::Trigger:
        emit OnClick(scriptValue());
        break;
    default:
        break;
    }
}
