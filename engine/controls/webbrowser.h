/*
 * Declares the browser control: the Url, Html and ShowScrollBar properties, the script event
 * pairs, the pass-through calls to page objects, and the private slots that the constructor wires
 * to the EmbeddedBrowser's signals.
 */
#pragma once

#include "ui/widget.h"

#include <QPointer>

class EmbeddedBrowser;
class QTimer;
class WebBrowserEventArgs;

// A web page inside a form, for the application's own local and trusted
// pages. The page's objects are reached through handles that getObject and
// property reads give out; anything else passed as an object reads as 0.
class WebBrowser : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ get_Url WRITE set_Url)
    Q_PROPERTY(QString Html READ get_Html WRITE set_Html)
    Q_PROPERTY(bool ShowScrollBar READ get_ShowScrollBar WRITE set_ShowScrollBar)
public:
    WebBrowser();
    ~WebBrowser() override;

    // Starts the timer that makes the first navigation; Url writes before that timeout only store
    // the address.
    void initialize() override;

    QString get_Url() const { return m_url; }
    void set_Url(const QString &value);
    QString get_Html() const { return m_html; }
    void set_Html(const QString &value);
    bool get_ShowScrollBar() const { return m_showScrollBar; }
    void set_ShowScrollBar(bool value) { m_showScrollBar = value; }

    EmbeddedBrowser *browser() const { return m_browser; }

signals:
    void OnBeforeNavigate(QScriptValue sender, QScriptValue args);
    void OnNewWindow(QScriptValue sender, QScriptValue args);
    void OnWindowClosing(QScriptValue sender);
    void OnNavigateComplete(QScriptValue sender, QScriptValue args);

public slots:
    void add_BeforeNavigate(const QScriptValue &receiver, const QScriptValue &function);
    void remove_BeforeNavigate(const QScriptValue &receiver, const QScriptValue &function);
    void add_NewWindow(const QScriptValue &receiver, const QScriptValue &function);
    void remove_NewWindow(const QScriptValue &receiver, const QScriptValue &function);
    void add_WindowClosing(const QScriptValue &receiver, const QScriptValue &function);
    void remove_WindowClosing(const QScriptValue &receiver, const QScriptValue &function);
    void add_NavigateComplete(const QScriptValue &receiver, const QScriptValue &function);
    void remove_NavigateComplete(const QScriptValue &receiver, const QScriptValue &function);
    QVariant getObject(const QString &name);
    QVariant getPropertyOfObject(const QVariant &element, const QString &name);
    void setPropertyOfObject(const QVariant &element, const QString &name, const QVariant &value);
    QVariant callMethodOfObject(const QVariant &element, const QString &method, const QVariant &parameter);
    void raiseTimeout();
    void slot(const QString &name, int argc, void *argv);

private slots:
    // Called by the embedded browser with a flag it reads back after the call; true cancels the
    // navigation, or the new window for NewWindow.
    void BeforeNavigate(const QString &url, bool *cancel);
    void NewWindow(const QString &url, bool *cancel);
    void WindowClose();
    void NavigateComplete(const QString &url);

private:
    // Does nothing while Url is empty.
    void navigate();
    // Returns an object the caller must delete.
    WebBrowserEventArgs *newArgs(const QString &url);

    QString m_url = QLatin1String("");
    QString m_html = QLatin1String("");
    // Alive only until the first timeout; once it is null, the deferred first navigation has run.
    QPointer<QTimer> m_startTimer;
    // Set once in the constructor from EmbeddedBrowser::create.
    EmbeddedBrowser *m_browser;
    // Handlers attached through add_BeforeNavigate and add_NewWindow: while
    // none is left the requests go through without building arguments.
    int m_beforeNavigateHandlers = 0;
    int m_newWindowHandlers = 0;
    // Read only when a page finishes loading.
    bool m_showScrollBar = true;
};
