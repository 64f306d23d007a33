/*
 * Wraps a web view made by the optional webview library: the plugin shows the page and reports its
 * events through the WebViewEvents overrides, which are re-emitted as signals. Without the library
 * every call does nothing, and reads give an invalid variant or 0.
 */
#include "platform/embeddedbrowser.h"

#include "platform/sharedlibrary.h"

#include <QWidget>

namespace {

std::unique_ptr<WebViewPlugin> createPlugin(WebViewEvents *events)
{
    static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("webview"));
    static CreateWebViewFunction create = nullptr;
    static const bool bound = library.bind(create, "vesk_create_web_view");
    // The warning is printed once per process, however many browsers are made.
    if (!bound) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning("vesk: no web view: %s", qPrintable(library.errorString()));
        }
        return nullptr;
    }
    return std::unique_ptr<WebViewPlugin>(create(events));
}

} // namespace

// m_plugin is declared before m_view, so it is already set when m_view's initializer tests it;
// without a plugin the view is a bare QWidget.
EmbeddedBrowser::EmbeddedBrowser()
    : m_plugin(createPlugin(this))
    , m_view(m_plugin ? m_plugin->view() : new QWidget)
{
    // The view becomes the parent, so deleting the view deletes the browser and, with it, the
    // plugin.
    setParent(m_view);
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

EmbeddedBrowser *EmbeddedBrowser::create()
{
    return new EmbeddedBrowser;
}

QWidget *EmbeddedBrowser::view() const
{
    return m_view;
}

void EmbeddedBrowser::navigate(const QString &url)
{
    if (m_plugin)
        m_plugin->navigate(url);
}

void EmbeddedBrowser::writeHtml(const QString &html)
{
    if (m_plugin)
        m_plugin->writeHtml(html);
}

void EmbeddedBrowser::setScrollBarsShown(bool shown)
{
    if (m_plugin)
        m_plugin->setScrollBarsShown(shown);
}

QVariant EmbeddedBrowser::object(const QString &name)
{
    return m_plugin ? m_plugin->object(name) : QVariant();
}

QVariant EmbeddedBrowser::readProperty(const QVariant &handle, const QString &name)
{
    return m_plugin ? m_plugin->readProperty(handle, name) : QVariant(0);
}

void EmbeddedBrowser::writeProperty(const QVariant &handle, const QString &name, const QVariant &value)
{
    if (m_plugin)
        m_plugin->writeProperty(handle, name, value);
}

QVariant EmbeddedBrowser::callMethod(const QVariant &handle, const QString &method, const QVariantList &arguments)
{
    return m_plugin ? m_plugin->callMethod(handle, method, arguments) : QVariant(0);
}

bool EmbeddedBrowser::isHandle(const QVariant &value) const
{
    return m_plugin && m_plugin->isHandle(value);
}

// Directly connected slots run before emit returns, so a slot can set *cancel before the plugin
// reads it.
void EmbeddedBrowser::viewNavigationRequested(const QString &url, bool *cancel)
{
    emit navigationRequested(url, cancel);
}

void EmbeddedBrowser::viewNewWindowRequested(const QString &url, bool *cancel)
{
    emit newWindowRequested(url, cancel);
}

void EmbeddedBrowser::viewCloseRequested()
{
    emit closeRequested();
}

void EmbeddedBrowser::viewNavigationCompleted(const QString &url)
{
    emit navigationCompleted(url);
}
