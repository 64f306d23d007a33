#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

#include "platform/webviewplugin.h"

class QWidget;

// The web view that the browser control embeds: it navigates, shows written
// HTML, reports the page's navigation requests, and reaches the page's
// objects through handles (small objects owned by the browser that stand
// for one object of the current page). Handles die with the page they came
// from; a value that is not a live handle of this browser reads as 0.
// The view itself lives in the web view library, opened at the first
// browser; without that library the view stays empty and every call does
// nothing.
class EmbeddedBrowser : public QObject, private WebViewEvents
{
    Q_OBJECT
public:
    // The view is created without a parent and becomes the browser's parent:
    // the browser lives as long as its view.
    static EmbeddedBrowser *create();
    ~EmbeddedBrowser() override;

    QWidget *view() const;
    void navigate(const QString &url);
    // Shows the text as the document of an empty page.
    void writeHtml(const QString &html);
    void setScrollBarsShown(bool shown);

    // A handle for an object of the browser by name: "Document" gives the
    // page's document; other names the window's object of that name. An
    // invalid variant when there is none.
    QVariant object(const QString &name);
    // Through a handle: a property's value (objects come back as handles),
    // a property written, a method called by name ("write(const QString&)"
    // calls write; the argument list follows the parentheses: none for "()").
    QVariant readProperty(const QVariant &handle, const QString &name);
    void writeProperty(const QVariant &handle, const QString &name, const QVariant &value);
    QVariant callMethod(const QVariant &handle, const QString &method, const QVariantList &arguments);
    bool isHandle(const QVariant &value) const;

signals:
    // A navigation of the view or one of its frames is about to start.
    void navigationRequested(const QString &url, bool *cancel);
    // The page asks for a new window; not cancelled, the address opens in the
    // desktop's browser.
    void newWindowRequested(const QString &url, bool *cancel);
    // The page asked to close its window (window.close()); the view stays.
    void closeRequested();
    // The page finished loading.
    void navigationCompleted(const QString &url);

private:
    EmbeddedBrowser();

    void viewNavigationRequested(const QString &url, bool *cancel) override;
    void viewNewWindowRequested(const QString &url, bool *cancel) override;
    void viewCloseRequested() override;
    void viewNavigationCompleted(const QString &url) override;

    std::unique_ptr<WebViewPlugin> m_plugin;
    QWidget *m_view;
};
