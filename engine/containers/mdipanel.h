/*
 * Declares the tabbed panel that holds an application's pages, and the small holder that tags a
 * page widget with its key. Script code drives the panel through Qt properties, public slots and
 * add_/remove_ pairs for its three signals. The page manager and forms reach it through the
 * IMdiPanel overrides. Action state lives in m_pageDataList (page-data maps), m_actionList (string
 * and script value pairs) and m_currentAction, while m_pageForms maps a page object to a guarded
 * pointer to its form.
 */
#pragma once

#include "ui/pagemanager.h"
#include "ui/widget.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class IFormSurface;
class QTabBar;
class QTabWidget;

// The page key of an MDI page (user-data slot 1 of the page widget, which
// owns it).
class PageUserData : public QObjectUserData
{
public:
    explicit PageUserData(const QString &key)
        : m_key(key)
    {
    }
    QString key() const { return m_key; }
    static QString keyOf(const QObject *page);

private:
    QString m_key;
};

// The tabbed page area of an application's main window. Pages hold forms:
// forms handed over directly, forms shown as MDI pages through the page
// manager, and forms of actions (script classes loaded from their files).
class MDIPanel : public Widget, public IMdiPanel
{
    Q_OBJECT
    Q_INTERFACES(IMdiPanel)
    Q_PROPERTY(int Count READ get_Count)
    Q_PROPERTY(int SelectedIndex READ get_SelectedIndex WRITE set_SelectedIndex)
    Q_PROPERTY(bool ShowTabHeader READ get_ShowTabHeader WRITE set_ShowTabHeader)
    Q_PROPERTY(bool IsMDI READ get_IsMDI WRITE set_IsMDI)
    Q_PROPERTY(bool IsDocumentMode READ get_IsDocumentMode WRITE set_IsDocumentMode)
    Q_PROPERTY(bool IsAnimation READ get_IsAnimation)
    Q_PROPERTY(int AnimationTime READ get_AnimationTime WRITE set_AnimationTime)
    Q_PROPERTY(QString SelectedTabText READ get_SelectedTabText)
    Q_PROPERTY(QScriptValue CurrentPage READ get_CurrentPage WRITE set_CurrentPage)
public:
    MDIPanel();
    ~MDIPanel() override;

    void initialize() override;

    QTabWidget *tabWidget() const { return m_tabWidget; }

    int get_Count() const;
    // Reads the cached field, which starts at -1, the usual Qt index for no selection.
    int get_SelectedIndex() const { return m_selectedIndex; }
    void set_SelectedIndex(int index) override;
    bool get_ShowTabHeader() const;
    void set_ShowTabHeader(bool value);
    bool get_IsMDI() const { return m_isMDI; }
    void set_IsMDI(bool value);
    bool get_IsDocumentMode() const;
    void set_IsDocumentMode(bool value);
    bool get_IsAnimation() const { return m_isAnimation; }
    int get_AnimationTime() const { return m_animationTime; }
    // The setter only stores the value.
    void set_AnimationTime(int value) { m_animationTime = value; }
    QString get_SelectedTabText() const;
    QScriptValue get_CurrentPage();
    void set_CurrentPage(const QScriptValue &value);

    // What the page manager and forms use.
    void attachFormPage(QWidget *page) override;
    int indexOfPage(const QString &key) override;
    int indexOfPageContaining(const QString &text) override;
    bool openPage(const QVariantMap &pageData) override;
    QScriptValue actionOfPage(const QString &text) override;
    QScriptValue currentAction() override;
    QString pageNameAt(int index) override;

    // These three helpers are static: they work on a page-data map alone and need no panel
    // instance.
    static QString pageParamsText(const QVariantMap &pageParams);
    static QString actionPageName(const QVariantMap &pageData);
    static QString pageKey(const QVariantMap &pageData);

signals:
    // Each signal passes a script value as sender and the page as a QVariant.
    void OnPageAdded(QScriptValue sender, QVariant page);
    void OnPageRemoved(QScriptValue sender, QVariant page);
    void OnSelectedChange(QScriptValue sender, QVariant page);

public slots:
    void clear();
    void addPage(const QScriptValue &value);
    void addAction(const QString &title, const QString &url, const QString &actionType, const QVariantMap &pageParams);
    void addAction(const QString &title, const QString &url, const QString &actionType);
    QScriptValue showAction(int index, const QVariantMap &pageParams);
    QScriptValue showAction(int index);
    void removeAction(int index);
    // Each add_/remove_ pair takes a receiver and a function as script values, one pair for each
    // of the three signals declared above.
    void add_PageAdded(const QScriptValue &receiver, const QScriptValue &function);
    void remove_PageAdded(const QScriptValue &receiver, const QScriptValue &function);
    void add_PageRemoved(const QScriptValue &receiver, const QScriptValue &function);
    void remove_PageRemoved(const QScriptValue &receiver, const QScriptValue &function);
    void add_SelectedChange(const QScriptValue &receiver, const QScriptValue &function);
    void remove_SelectedChange(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseChange(int index);
    void raiseClose(int index);
    void raiseClose(QObject *page);
    void onAnimationFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void slideTo(int index);
    void selectTab(int index);
    int tabOfPageName(const QString &name) const;
    QScriptValue formValueOf(const QObject *page);
    QVariant formVariantOf(const QObject *page);
    void rememberForm(const QObject *page, Control *form);
    IFormSurface *hostForm(const QScriptValue &value);
    QWidget *pageOfForm(IFormSurface *form, Control *control);

    // Loading actions from their script files.
    QScriptValue noAction() const;
    QScriptValue openAction(const QVariantMap &pageData, const QString &storeName = QString());
    bool reportActionError();
    void reportActionError(const QScriptValue &error);
    Control *createActionForm(const QVariantMap &pageData, const QString &storeName = QString());
    void addActionFormPage(const QVariantMap &pageData);
    void addPlaceholderPages();
    void addPlaceholderPage(const QVariantMap &pageData);
    int loadPage(int index, const QVariantMap &extraParams);
    void selectCurrentAction(int index);
    void forgetAction(const QString &name);

    QScriptValue m_currentAction;
    QVariantMap m_pendingPageData;
    int m_selectedIndex = -1;
    bool m_isMDI = false;
    int m_animationTime = 0;
    bool m_isAnimation = false;
    // m_tabBar and m_tabWidget are raw pointers without an in-class initializer, so the
    // constructor has to set both before tabWidget() or any other member reads them.
    QTabBar *m_tabBar;
    // QPointer reads as null once its widget is destroyed, so these pages can be checked after an
    // animation ends without dangling.
    QPointer<QWidget> m_slideOutPage;
    QPointer<QWidget> m_slideInPage;
    QTabWidget *m_tabWidget;
    QStringList m_placeholderNames;
    QList<QVariantMap> m_pageDataList;
    QList<QPair<QString, QScriptValue>> m_actionList;
    // The form on each page, guarded: the raw pointer a page carries in
    // "CurrentForm" outlives a form freed on its own.
    QHash<const QObject *, QPointer<Control>> m_pageForms;
    // The page that arrived through attachFormPage while an action opened.
    QPointer<QWidget> m_attachedPage;
};
