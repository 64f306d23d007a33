#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QWidget;

// The web view that the browser control embeds: it navigates, shows written
// HTML, reports the page's navigation requests, and reaches the page's
// objects through handles (small objects owned by the browser that stand
// for one object of the current page). Handles die with the page they came
// from; a value that is not a live handle of this browser reads as 0.
class EmbeddedBrowser : public QObject
{
    Q_OBJECT
public:
    // The view is created without a parent and becomes the browser's parent:
    // the browser lives as long as its view.
    static EmbeddedBrowser *create();
    ~EmbeddedBrowser() override;

    virtual QWidget *view() const = 0;
    virtual void navigate(const QString &url) = 0;
    // Shows the text as the document of an empty page.
    virtual void writeHtml(const QString &html) = 0;
    virtual void setScrollBarsShown(bool shown) = 0;

    // A handle for an object of the browser by name: "Document" gives the
    // page's document; other names the window's object of that name. An
    // invalid variant when there is none.
    virtual QVariant object(const QString &name) = 0;
    // Through a handle: a property's value (objects come back as handles),
    // a property written, a method called by name ("write(const QString&)"
    // calls write; the argument list follows the parentheses: none for "()").
    virtual QVariant readProperty(const QVariant &handle, const QString &name) = 0;
    virtual void writeProperty(const QVariant &handle, const QString &name, const QVariant &value) = 0;
    virtual QVariant callMethod(const QVariant &handle, const QString &method, const QVariantList &arguments) = 0;
    virtual bool isHandle(const QVariant &value) const = 0;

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

protected:
    EmbeddedBrowser();
};
