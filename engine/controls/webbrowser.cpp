/*
 * Drives an EmbeddedBrowser view from script properties and turns its requests into script events.
 * The first navigation is deferred: initialize starts a 100 ms timer, and raiseTimeout deletes it
 * and navigates to whatever Url holds by then. Once the timer is gone, each Url write navigates at
 * once. Navigation and new-window requests build a WebBrowserEventArgs only when a handler is
 * counted, and report its Cancel back through the browser's pointer.
 */
#include "controls/webbrowser.h"

#include "controls/webbrowsereventargs.h"
#include "core/scriptconversion.h"
#include "platform/embeddedbrowser.h"

#include <QTimer>

WebBrowser::WebBrowser()
    : m_startTimer(new QTimer(this))
    , m_browser(EmbeddedBrowser::create())
{
    setWidget(m_browser->view());
    connect(m_browser, SIGNAL(newWindowRequested(QString, bool *)), this, SLOT(NewWindow(QString, bool *)));
    connect(m_browser, SIGNAL(navigationRequested(QString, bool *)), this, SLOT(BeforeNavigate(QString, bool *)));
    connect(m_browser, SIGNAL(closeRequested()), this, SLOT(WindowClose()));
    connect(m_browser, SIGNAL(navigationCompleted(QString)), this, SLOT(NavigateComplete(QString)));
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::initialize()
{
    // A later call finds the timer already deleted and starts nothing.
    if (!m_startTimer)
        return;
    connect(m_startTimer, SIGNAL(timeout()), this, SLOT(raiseTimeout()));
    m_startTimer->start(100);
}

void WebBrowser::raiseTimeout()
{
    // Deleting the timer clears the QPointer; set_Url tests that pointer to learn that the
    // deferred navigation has happened.
    if (m_startTimer) {
        m_startTimer->stop();
        delete m_startTimer.data();
    }
    navigate();
}

void WebBrowser::set_Url(const QString &value)
{
    m_url = value;
    // While the first navigation is still due, it takes the latest address:
    // the page is asked for once.
    if (isInitialized() && !m_startTimer)
        navigate();
}

void WebBrowser::navigate()
{
    // An empty Url asks for no page, so an unset address leaves the view as it is.
    if (!m_url.isEmpty())
        m_browser->navigate(m_url);
}

void WebBrowser::set_Html(const QString &value)
{
    m_html = value;
    m_browser->writeHtml(value);
}

void WebBrowser::add_BeforeNavigate(const QScriptValue &receiver, const QScriptValue &function)
{
    // Counts only successful connections, so the count follows the handlers actually attached.
    if (connectScriptEvent(SIGNAL(OnBeforeNavigate(QScriptValue, QScriptValue)), receiver, function))
        ++m_beforeNavigateHandlers;
}

void WebBrowser::remove_BeforeNavigate(const QScriptValue &receiver, const QScriptValue &function)
{
    // The guard keeps the count from going below zero.
    if (disconnectScriptEvent(SIGNAL(OnBeforeNavigate(QScriptValue, QScriptValue)), receiver, function)
        && m_beforeNavigateHandlers > 0)
        --m_beforeNavigateHandlers;
}

void WebBrowser::add_NewWindow(const QScriptValue &receiver, const QScriptValue &function)
{
    if (connectScriptEvent(SIGNAL(OnNewWindow(QScriptValue, QScriptValue)), receiver, function))
        ++m_newWindowHandlers;
}

void WebBrowser::remove_NewWindow(const QScriptValue &receiver, const QScriptValue &function)
{
    if (disconnectScriptEvent(SIGNAL(OnNewWindow(QScriptValue, QScriptValue)), receiver, function)
        && m_newWindowHandlers > 0)
        --m_newWindowHandlers;
}

VESK_SCRIPT_EVENT(WebBrowser, WindowClosing, OnWindowClosing(QScriptValue))

VESK_SCRIPT_EVENT(WebBrowser, NavigateComplete, OnNavigateComplete(QScriptValue, QScriptValue))

QVariant WebBrowser::getObject(const QString &name)
{
    return m_browser->object(name);
}

QVariant WebBrowser::getPropertyOfObject(const QVariant &element, const QString &name)
{
    return m_browser->readProperty(element, name);
}

void WebBrowser::setPropertyOfObject(const QVariant &element, const QString &name, const QVariant &value)
{
    m_browser->writeProperty(element, name, ScriptConversion::fromScript(value));
}

QVariant WebBrowser::callMethodOfObject(const QVariant &element, const QString &method, const QVariant &parameter)
{
    // When the converted parameter is a QVariantList, its items become the arguments; any other
    // value is passed as the only argument. A list of two items gives two arguments, and a plain
    // number gives one.
    const QVariant plain = ScriptConversion::fromScript(parameter);
    const QVariantList arguments
        = plain.userType() == QMetaType::QVariantList ? plain.toList() : QVariantList { plain };
    return m_browser->callMethod(element, method, arguments);
}

void WebBrowser::slot(const QString &, int, void *)
{
}

WebBrowserEventArgs *WebBrowser::newArgs(const QString &url)
{
    // Parented to this control and given the engine, so its scriptValue can wrap it. Each caller
    // deletes it after emitting.
    auto *args = new WebBrowserEventArgs(this);
    args->setEngine(engine());
    args->set_Url(url);
    return args;
}

void WebBrowser::BeforeNavigate(const QString &url, bool *cancel)
{
    *cancel = false;
    // Cancel is already false here, so without a handler the navigation goes ahead and no
    // arguments are built.
    if (m_beforeNavigateHandlers < 1)
        return;
    WebBrowserEventArgs *args = newArgs(url);
    emit OnBeforeNavigate(scriptValue(), args->scriptValue());
    *cancel = args->get_Cancel();
    // The Cancel a handler set during the emit has been read out before the arguments are freed.
    delete args;
}

void WebBrowser::NewWindow(const QString &url, bool *cancel)
{
    *cancel = false;
    // Same shape as BeforeNavigate: without a counted handler, the new window goes ahead.
    if (m_newWindowHandlers < 1)
        return;
    WebBrowserEventArgs *args = newArgs(url);
    emit OnNewWindow(scriptValue(), args->scriptValue());
    *cancel = args->get_Cancel();
    delete args;
}

void WebBrowser::WindowClose()
{
    // The view never closes itself: a script that wants it gone closes its form.
    emit OnWindowClosing(scriptValue());
}

void WebBrowser::NavigateComplete(const QString &url)
{
    // Applied on each completed load, so a ShowScrollBar write takes effect at the next
    // navigation.
    m_browser->setScrollBarsShown(m_showScrollBar);
    WebBrowserEventArgs *args = newArgs(url);
    emit OnNavigateComplete(scriptValue(), args->scriptValue());
    delete args;
}
