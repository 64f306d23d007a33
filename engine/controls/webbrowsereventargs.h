#pragma once

#include "core/control.h"

// Argument of the browser's navigation events: the address concerned, and
// Cancel for a handler that stops the navigation or the new window.
class WebBrowserEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ get_Url WRITE set_Url)
    Q_PROPERTY(bool Cancel READ get_Cancel WRITE set_Cancel)
public:
    explicit WebBrowserEventArgs(QObject *parent = nullptr);

    QString get_Url() const { return m_url; }
    void set_Url(const QString &value) { m_url = value; }
    bool get_Cancel() const { return m_cancel; }
    void set_Cancel(bool value) { m_cancel = value; }

private:
    QString m_url = QLatin1String("");
    bool m_cancel = false;
};
