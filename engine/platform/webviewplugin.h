#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// What the web view library (libvesk_webview.so, opened at the first browser
// control) offers the engine. Only virtual calls cross between the two, so
// the library needs no symbol of the program that opens it.

// The engine's side: the view reports through it.
class WebViewEvents
{
public:
    virtual void viewNavigationRequested(const QString &url, bool *cancel) = 0;
    virtual void viewNewWindowRequested(const QString &url, bool *cancel) = 0;
    virtual void viewCloseRequested() = 0;
    virtual void viewNavigationCompleted(const QString &url) = 0;

protected:
    ~WebViewEvents() = default;
};

// The library's side; the meaning of each call is EmbeddedBrowser's.
class WebViewPlugin
{
public:
    virtual ~WebViewPlugin() = default;

    // Made without a parent; whoever embeds it owns it, and it outlives this
    // object only as an empty view.
    virtual QWidget *view() const = 0;
    virtual void navigate(const QString &url) = 0;
    virtual void writeHtml(const QString &html) = 0;
    virtual void setScrollBarsShown(bool shown) = 0;
    virtual QVariant object(const QString &name) = 0;
    virtual QVariant readProperty(const QVariant &handle, const QString &name) = 0;
    virtual void writeProperty(const QVariant &handle, const QString &name, const QVariant &value) = 0;
    virtual QVariant callMethod(const QVariant &handle, const QString &method, const QVariantList &arguments) = 0;
    virtual bool isHandle(const QVariant &value) const = 0;
};

// The library's one export, "vesk_create_web_view". The events must outlive
// the returned object.
using CreateWebViewFunction = WebViewPlugin *(*)(WebViewEvents *events);
