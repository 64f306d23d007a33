// The web view behind the browser control, built as a library of its own:
// QtWebKit and what it pulls in (about forty libraries) are mapped only when
// a script first makes a browser.
#include "platform/webviewplugin.h"

#include <QDesktopServices>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {

// The page-side list of the objects that handles stand for; a new page
// starts without it, so handles of an old page find nothing.
const char *const kRegistry = "__veskHandles";
const char *const kHandleId = "veskHandleId";

// A script literal for any text: JSON quoting, plus the two line separators
// that JSON leaves raw and a script string may not hold.
QString scriptLiteral(const QJsonValue &value)
{
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

QString scriptString(const QString &text)
{
    return scriptLiteral(QJsonValue(text));
}

bool isBlankAddress(const QUrl &url)
{
    return url.isEmpty() || url.toString() == QLatin1String("about:blank");
}

// Written HTML has no address of its own: it is the empty page's document.
QString addressText(const QUrl &url)
{
    return url.isEmpty() ? QStringLiteral("about:blank") : url.toString();
}

void offerNewWindow(WebViewEvents *events, const QUrl &url)
{
    bool cancel = false;
    events->viewNewWindowRequested(addressText(url), &cancel);
    if (!cancel && !isBlankAddress(url))
        QDesktopServices::openUrl(url);
}

class WebKitView : public QObject, public WebViewPlugin
{
public:
    explicit WebKitView(WebViewEvents *events);

    WebViewEvents *events() const { return m_events; }

    QWidget *view() const override { return m_view; }

    void navigate(const QString &url) override
    {
        if (url.isEmpty())
            return;
        m_view->load(QUrl::fromUserInput(url));
    }

    void writeHtml(const QString &html) override { m_view->setHtml(html); }

    void setScrollBarsShown(bool shown) override
    {
        const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        m_page->mainFrame()->setScrollBarPolicy(Qt::Vertical, policy);
        m_page->mainFrame()->setScrollBarPolicy(Qt::Horizontal, policy);
    }

    QVariant object(const QString &name) override
    {
        if (name.compare(QLatin1String("Document"), Qt::CaseInsensitive) == 0)
            return evaluate(QStringLiteral("document"));
        return evaluate(QStringLiteral("window[%1]").arg(scriptString(name)));
    }

    QVariant readProperty(const QVariant &handle, const QString &name) override
    {
        if (!isHandle(handle))
            return QVariant(0);
        return evaluate(QStringLiteral("%1[%2]").arg(reference(handle), scriptString(name)));
    }

    void writeProperty(const QVariant &handle, const QString &name, const QVariant &value) override
    {
        if (!isHandle(handle))
            return;
        evaluate(QStringLiteral("(%1[%2]=%3,null)").arg(reference(handle), scriptString(name), argument(value)));
    }

    QVariant callMethod(const QVariant &handle, const QString &method, const QVariantList &arguments) override
    {
        if (!isHandle(handle))
            return QVariant(0);
        const int open = method.indexOf(QLatin1Char('('));
        const QString name = (open < 0 ? method : method.left(open)).trimmed();
        const int close = method.lastIndexOf(QLatin1Char(')'));
        const bool takesNone = open >= 0 && close > open && method.mid(open + 1, close - open - 1).trimmed().isEmpty();
        QStringList list;
        if (!takesNone) {
            for (const QVariant &value : arguments)
                list << argument(value);
        }
        return evaluate(QStringLiteral("(function(o){return o[%1].apply(o,[%2]);})(%3)")
                            .arg(scriptString(name), list.join(QLatin1Char(',')), reference(handle)));
    }

    bool isHandle(const QVariant &value) const override { return handleObject(value) != nullptr; }

private:
    QObject *handleObject(const QVariant &value) const
    {
        if (value.userType() != QMetaType::QObjectStar)
            return nullptr;
        QObject *object = value.value<QObject *>();
        if (!object || object->parent() != this || !object->property(kHandleId).isValid())
            return nullptr;
        return object;
    }

    QString reference(const QVariant &handle) const
    {
        return QStringLiteral("window.%1[%2]")
            .arg(QLatin1String(kRegistry))
            .arg(handleObject(handle)->property(kHandleId).toInt());
    }

    QString argument(const QVariant &value) const
    {
        if (isHandle(value))
            return reference(value);
        return scriptLiteral(QJsonValue::fromVariant(value));
    }

    // Evaluates an expression in the page: objects come back as handles,
    // anything else as its value.
    QVariant evaluate(const QString &expression)
    {
        const QString code = QStringLiteral("(function(){var h=window.%1||(window.%1=[]);var r=(%2);"
                                            "if(r!==null&&(typeof r==='object'||typeof r==='function')){"
                                            "var i=h.indexOf(r);if(i<0){h.push(r);i=h.length-1;}return {h:i};}"
                                            "return r===null||r===undefined?{}:{v:r};})()")
                                 .arg(QLatin1String(kRegistry), expression);
        const QVariantMap result = m_page->mainFrame()->evaluateJavaScript(code).toMap();
        if (result.contains(QStringLiteral("h")))
            return QVariant::fromValue<QObject *>(handleFor(result.value(QStringLiteral("h")).toInt()));
        return result.value(QStringLiteral("v"));
    }

    QObject *handleFor(int id)
    {
        QPointer<QObject> &handle = m_handles[id];
        if (!handle) {
            handle = new QObject(this);
            handle->setProperty(kHandleId, id);
        }
        return handle;
    }

    void dropHandles()
    {
        for (const QPointer<QObject> &handle : qAsConst(m_handles))
            delete handle.data();
        m_handles.clear();
    }

    WebViewEvents *m_events;
    QWebView *m_view;
    QWebPage *m_page;
    QHash<int, QPointer<QObject>> m_handles;
};

// The page a script's window.open() gets: it loads nothing itself, it only
// learns the address and hands it on as a new-window request.
class NewWindowPage : public QWebPage
{
public:
    explicit NewWindowPage(WebKitView *browser)
        : QWebPage(browser)
        , m_browser(browser)
    {
    }

protected:
    bool acceptNavigationRequest(QWebFrame *, const QNetworkRequest &request, NavigationType) override
    {
        // The empty document a new window starts with is not its address.
        if (isBlankAddress(request.url()))
            return false;
        if (m_browser && !m_offered) {
            m_offered = true;
            offerNewWindow(m_browser->events(), request.url());
        }
        deleteLater();
        return false;
    }

private:
    QPointer<WebKitView> m_browser;
    bool m_offered = false;
};

class BrowserPage : public QWebPage
{
public:
    BrowserPage(WebKitView *browser, QObject *parent)
        : QWebPage(parent)
        , m_browser(browser)
    {
        // The page's own window.open() and window.close() reach the control
        // as its events instead of being refused silently.
        settings()->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
        settings()->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);
    }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override
    {
        if (!m_browser)
            return false;
        // Without a frame the page asks for the address in a new window.
        if (!frame) {
            offerNewWindow(m_browser->events(), request.url());
            return false;
        }
        bool cancel = false;
        m_browser->events()->viewNavigationRequested(addressText(request.url()), &cancel);
        if (cancel)
            return false;
        return QWebPage::acceptNavigationRequest(frame, request, type);
    }

    QWebPage *createWindow(WebWindowType) override
    {
        if (!m_browser)
            return nullptr;
        return new NewWindowPage(m_browser);
    }

private:
    QPointer<WebKitView> m_browser;
};

WebKitView::WebKitView(WebViewEvents *events)
    : m_events(events)
    , m_view(new QWebView)
{
    m_page = new BrowserPage(this, m_view);
    m_view->setPage(m_page);
    connect(m_page, &QWebPage::windowCloseRequested, this, [this] { m_events->viewCloseRequested(); });
    connect(m_page, &QWebPage::loadFinished, this, [this](bool ok) {
        if (ok)
            m_events->viewNavigationCompleted(addressText(m_page->mainFrame()->url()));
    });
    connect(m_page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &WebKitView::dropHandles);
}

} // namespace

extern "C" Q_DECL_EXPORT WebViewPlugin *vesk_create_web_view(WebViewEvents *events)
{
    return new WebKitView(events);
}
