/*
 * Shows forms built by script "actions" as pages of a tab widget. Each action is made from page
 * data holding a title, url, type and parameters. Page data given before initialization becomes
 * empty placeholder tabs in initialize, and a placeholder's form is built only when loadPage runs
 * for it, on selection or through showAction. Actions are kept by page name in m_actionList and
 * forms by page in m_pageForms, and both are dropped as pages close. A panel registered as the MDI
 * container takes forms through attachFormPage and ignores addAction, addPage and showAction.
 * Switching tabs can slide the pages, and while a slide runs, selection requests are refused.
 */
#include "containers/mdipanel.h"

#include "core/logutils.h"
#include "core/scriptcall.h"
#include "core/scriptconversion.h"
#include "ui/formsurface.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QMultiMap>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScriptContext>
#include <QScriptEngine>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <functional>

namespace {

// Id under which a page's PageUserData key is stored as QObject user data; keyOf reads it and
// openPage writes it.
const uint kPageUserDataId = 1;
const int kSlideDuration = 500;

const char *const kActionTitle = "ActionTitle";
const char *const kActionUrl = "ActionUrl";
const char *const kActionType = "ActionType";
const char *const kPageParams = "PageParams";

QString dataText(const QVariantMap &pageData, const char *key)
{
    return pageData.value(QLatin1String(key)).toString();
}

QVariantMap dataParams(const QVariantMap &pageData)
{
    return pageData.value(QLatin1String(kPageParams)).toMap();
}

// `into` receives every entry of `from` as an additional one; for a key both
// hold, from's entry comes first, so into's own value is the one a script
// object made from the result keeps.
QVariantMap mergeParams(const QVariantMap &into, const QVariantMap &from)
{
    QMultiMap<QString, QVariant> merged(into);
    merged.unite(QMultiMap<QString, QVariant>(from));
    return merged;
}

// The tab widget tells its panel when it goes, before its pages do: a page
// destroyed with it must not reach back into a half-destroyed tab widget.
class PageTabWidget : public QTabWidget
{
public:
    ~PageTabWidget() override
    {
        if (onDestroy)
            onDestroy();
    }
    std::function<void()> onDestroy;
};

} // namespace

QString PageUserData::keyOf(const QObject *page)
{
    // Gives a null string for a missing page or key; indexOfPage and indexOfPageContaining test
    // isNull, so an unkeyed page never matches even an empty key.
    auto *data = page ? dynamic_cast<PageUserData *>(page->userData(kPageUserDataId)) : nullptr;
    return data ? data->key() : QString();
}

MDIPanel::MDIPanel()
{
    auto *tabs = new PageTabWidget;
    m_tabWidget = tabs;
    setWidget(m_tabWidget);
    QPointer<MDIPanel> self(this);
    // The QPointer makes the callback do nothing if the panel is gone first. Otherwise it cuts
    // every connection from the tab widget and its pages to the panel and nulls both pointers,
    // which the methods check before use.
    tabs->onDestroy = [self] {
        if (!self)
            return;
        disconnect(self->m_tabWidget, nullptr, self.data(), nullptr);
        for (int i = 0; i < self->m_tabWidget->count(); ++i)
            disconnect(self->m_tabWidget->widget(i), nullptr, self.data(), nullptr);
        self->m_tabWidget = nullptr;
        self->m_tabBar = nullptr;
    };
    m_tabBar = m_tabWidget->tabBar();
    m_tabBar->show();
    m_tabBar->setTabsClosable(false);
    m_tabBar->setMovable(false);
    m_tabBar->setExpanding(true);
    m_tabBar->setCursor(Qt::PointingHandCursor);
    // The filter lets a right click select a tab; see eventFilter.
    m_tabBar->installEventFilter(this);
    // raiseClose(int) only forgets that tab's action; it does not remove the tab.
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, qOverload<int>(&MDIPanel::raiseClose));
}

MDIPanel::~MDIPanel()
{
    m_actionList.clear();
    m_pageDataList.clear();
    m_placeholderNames.clear();
    m_currentAction = QScriptValue();
}

bool MDIPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A right click makes the tab under the pointer current before the
    // panel's menu opens: the menu's items act on the current page.
    if (watched == m_tabBar && event->type() == QEvent::MouseButtonPress && isInitialized()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // -1 for any button but the right one, or when the pointer is over no tab.
        const int index = mouse->button() == Qt::RightButton ? m_tabBar->tabAt(mouse->pos()) : -1;
        if (index >= 0 && m_tabWidget && index != m_tabWidget->currentIndex())
            set_SelectedIndex(index);
    }
    // Beyond that the tab area takes no key, mouse or hint handling of its own.
    return QObject::eventFilter(watched, event);
}

void MDIPanel::initialize()
{
    // Placeholders are added and the chosen page is loaded and shown before currentChanged is
    // connected, so these steps raise no OnSelectedChange.
    addPlaceholderPages();
    if (m_selectedIndex >= 0) {
        loadPage(m_selectedIndex, QVariantMap());
        slideTo(m_selectedIndex);
    }
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MDIPanel::raiseChange);
}

// ---- texts of page data ----

QString MDIPanel::pageParamsText(const QVariantMap &pageParams)
{
    return PageManager::pageParamsText(pageParams);
}

// Example: url forms/a.js with type Edit gives forms/a.js_Edit_ followed by the parameter text.
// Placeholder object names, PageName properties and m_actionList use this name.
QString MDIPanel::actionPageName(const QVariantMap &pageData)
{
    // All at once: a "%1" inside the url must stay as it is.
    return QStringLiteral("%0_%1_%2")
        .arg(dataText(pageData, kActionUrl), dataText(pageData, kActionType), pageParamsText(dataParams(pageData)));
}

// Like the name, but with a slash after the url and nothing between type and parameters.
// indexOfPage matches it whole, and indexOfPageContaining matches any part of it.
QString MDIPanel::pageKey(const QVariantMap &pageData)
{
    return QStringLiteral("%0/%1%2").arg(
        dataText(pageData, kActionUrl), dataText(pageData, kActionType), pageParamsText(dataParams(pageData)));
}

// ---- properties ----

int MDIPanel::get_Count() const
{
    return m_tabWidget ? m_tabWidget->count() : 0;
}

void MDIPanel::set_SelectedIndex(int index)
{
    // Ignored during a slide, unlike showAction, which still records the index.
    if (m_isAnimation)
        return;
    m_selectedIndex = index;
    if (isInitialized() && m_tabWidget)
        m_tabWidget->setCurrentIndex(index);
}

bool MDIPanel::get_ShowTabHeader() const
{
    return m_tabBar && m_tabBar->isVisible();
}

void MDIPanel::set_ShowTabHeader(bool value)
{
    if (m_tabBar)
        m_tabBar->setVisible(value);
}

void MDIPanel::set_IsMDI(bool value)
{
    // Registration is for good; asking again must not report a second container.
    if (value && !m_isMDI)
        m_isMDI = PageManager::registerMdiPanel(this);
}

bool MDIPanel::get_IsDocumentMode() const
{
    return m_tabWidget && m_tabWidget->documentMode();
}

void MDIPanel::set_IsDocumentMode(bool value)
{
    if (m_tabWidget)
        m_tabWidget->setDocumentMode(value);
}

QString MDIPanel::get_SelectedTabText() const
{
    if (m_selectedIndex < 0 || !m_tabBar)
        return QLatin1String("");
    return m_tabBar->tabText(m_selectedIndex);
}

void MDIPanel::rememberForm(const QObject *page, Control *form)
{
    if (!page || !form)
        return;
    // One destroyed connection per page removes its entry, so m_pageForms keeps no key for a
    // deleted page.
    if (!m_pageForms.contains(page))
        connect(page, &QObject::destroyed, this, [this](QObject *gone) { m_pageForms.remove(gone); });
    m_pageForms.insert(page, form);
}

QScriptValue MDIPanel::formValueOf(const QObject *page)
{
    Control *form = page ? m_pageForms.value(page).data() : nullptr;
    // A page with no remembered form, or a missing engine, gives a script null.
    if (!form || !engine())
        return QScriptValue(QScriptValue::NullValue);
    return form->scriptValue();
}

// Handed to script events: the form's own wrapper, so that scripts can
// compare it with the form they hold.
QVariant MDIPanel::formVariantOf(const QObject *page)
{
    const QScriptValue form = formValueOf(page);
    return form.isObject() ? QVariant::fromValue(form) : QVariant();
}

QScriptValue MDIPanel::get_CurrentPage()
{
    return formValueOf(m_tabWidget ? m_tabWidget->currentWidget() : nullptr);
}

void MDIPanel::set_CurrentPage(const QScriptValue &value)
{
    // The loop does not stop at a match: every tab whose form matches is selected in turn, and the
    // last one wins. Two wrapped QObjects compare by identity; other values compare with equals.
    for (int i = 0; i < get_Count(); ++i) {
        const QScriptValue form = formValueOf(m_tabWidget->widget(i));
        const bool same
            = form.isQObject() && value.isQObject() ? form.toQObject() == value.toQObject() : form.equals(value);
        if (same)
            selectTab(i);
    }
}

void MDIPanel::selectTab(int index)
{
    if (m_isAnimation)
        return;
    m_selectedIndex = index;
    if (isInitialized() && m_tabWidget)
        m_tabWidget->setCurrentIndex(index);
}

// ---- pages ----

QString MDIPanel::pageNameAt(int index)
{
    QWidget *page = m_tabWidget ? m_tabWidget->widget(index) : nullptr;
    // Only action and placeholder pages carry PageName; any other page gives an empty string.
    return page ? page->property("PageName").toString() : QString(QLatin1String(""));
}

int MDIPanel::tabOfPageName(const QString &name) const
{
    // An empty name never matches, so pages without a PageName are not found by name.
    if (name.isEmpty() || !m_tabWidget)
        return -1;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i)->property("PageName").toString() == name)
            return i;
    }
    return -1;
}

int MDIPanel::indexOfPage(const QString &key)
{
    for (int i = 0; i < get_Count(); ++i) {
        const QString pageKey = PageUserData::keyOf(m_tabWidget->widget(i));
        if (!pageKey.isNull() && pageKey == key)
            return i;
    }
    return -1;
}

int MDIPanel::indexOfPageContaining(const QString &text)
{
    for (int i = 0; i < get_Count(); ++i) {
        const QString pageKey = PageUserData::keyOf(m_tabWidget->widget(i));
        if (!pageKey.isNull() && pageKey.contains(text))
            return i;
    }
    return -1;
}

void MDIPanel::attachFormPage(QWidget *page)
{
    if (!page || !m_tabWidget)
        return;
    const QString title = page->windowTitle();
    // The data of the action being opened belongs to this page only.
    if (!m_pendingPageData.isEmpty()) {
        page->setProperty("PageData", m_pendingPageData);
        page->setProperty("PageName", actionPageName(m_pendingPageData));
        m_pendingPageData.clear();
    }
    // Lets openPage key only the page that its own action attached.
    m_attachedPage = page;
    // Before the form is remembered: the removal event still names the form.
    connect(page, &QObject::destroyed, this, qOverload<QObject *>(&MDIPanel::raiseClose), Qt::UniqueConnection);
    // Just made by the form that shows itself here, so the form is alive.
    rememberForm(page, qobject_cast<Control *>(page->property("CurrentForm").value<QObject *>()));
    m_tabWidget->addTab(page, title);
    m_tabWidget->setCurrentWidget(page);
    emit OnPageAdded(scriptValue(), formVariantOf(page));
}

IFormSurface *MDIPanel::hostForm(const QScriptValue &value)
{
    auto *control = qobject_cast<Control *>(value.toQObject());
    // Only a Form control can host a page; any other value gives null.
    if (!control || !control->inherits("Form"))
        return nullptr;
    return static_cast<IFormSurface *>(control->qt_metacast(IFormSurface_iid));
}

QWidget *MDIPanel::pageOfForm(IFormSurface *form, Control *control)
{
    // The order matters: the control is reparented to the panel, window ownership follows the MDI
    // mode, and its controls are rebuilt before the window is made. That window is the page.
    control->setParent(this);
    form->setOwnsWindow(m_isMDI);
    form->rebuildControlList();
    form->createMdiWindow();
    return form->window();
}

void MDIPanel::addPage(const QScriptValue &value)
{
    // Skipped in MDI mode: form stays null, so nothing is added.
    IFormSurface *form = m_isMDI ? nullptr : hostForm(value);
    if (!form || !m_tabWidget)
        return;
    auto *control = qobject_cast<Control *>(value.toQObject());
    QWidget *page = pageOfForm(form, control);
    if (!page)
        return;
    rememberForm(page, control);
    m_tabWidget->addTab(page, control->property("Title").toString());
    // An empty record keeps m_pageDataList in step with the tabs; addPlaceholderPages skips empty
    // records.
    m_pageDataList.append(QVariantMap());
}

void MDIPanel::clear()
{
    if (m_isMDI) {
        // The MDI container's forms are closed through PageManager, and its lists and tabs are
        // left as they are.
        PageManager::closeMdiForms();
        return;
    }
    m_pageDataList.clear();
    m_actionList.clear();
    m_placeholderNames.clear();
    if (!m_tabWidget)
        return;
    // The pages go unseen: no selection event for a page that is going.
    const QSignalBlocker blocker(m_tabWidget);
    // Pages are deleted later through the event loop; clear then removes the tabs without deleting
    // them.
    for (int i = 0; i < m_tabWidget->count(); ++i)
        m_tabWidget->widget(i)->deleteLater();
    m_tabWidget->clear();
    m_pageForms.clear();
}

void MDIPanel::removeAction(int index)
{
    if (m_isMDI || index < 0 || index >= get_Count())
        return;
    QWidget *page = m_tabWidget->widget(index);
    // The page's own record, wherever it stands in the list.
    m_pageDataList.removeOne(page->property("PageData").toMap());
    // The action is forgotten while the tab still stands, because raiseClose(int) finds the page
    // name by index.
    raiseClose(index);
    m_placeholderNames.removeOne(page->objectName());
    m_tabWidget->removeTab(index);
    m_pageForms.remove(page);
    page->deleteLater();
}

void MDIPanel::raiseChange(int index)
{
    // A negative index comes when the last tab goes.
    if (index < 0 || !m_tabWidget)
        return;
    // Selecting a placeholder builds its form, and then that page's action becomes current.
    loadPage(index, QVariantMap());
    selectCurrentAction(index);
    emit OnSelectedChange(scriptValue(), formVariantOf(m_tabWidget->widget(index)));
}

void MDIPanel::raiseClose(int index)
{
    forgetAction(pageNameAt(index));
}

void MDIPanel::raiseClose(QObject *page)
{
    if (!m_tabWidget)
        return;
    const int index = m_tabWidget->indexOf(static_cast<QWidget *>(page));
    if (index >= 0)
        m_tabWidget->removeTab(index);
    // A closed page's action goes with it.
    forgetAction(page->property("PageName").toString());
    emit OnPageRemoved(scriptValue(), formVariantOf(page));
}

// ---- slides ----

void MDIPanel::slideTo(int index)
{
    if (!m_tabWidget)
        return;
    QWidget *current = m_tabWidget->currentWidget();
    QWidget *next = m_tabWidget->widget(index);
    const int currentIndex = m_tabWidget->currentIndex();
    // Jumps without a slide when the animation time is 0, when either page is missing, when the
    // index is already current, or when the current page is an unloaded placeholder.
    if (m_animationTime == 0 || !current || !next || index == currentIndex
        || m_placeholderNames.contains(current->objectName())) {
        m_tabWidget->setCurrentIndex(index);
        return;
    }
    const int width = current->width();
    // Forward, the current page leaves to the left and the next enters from the right. Example:
    // width 800, going from 1 to 3, the current page moves from 0 to -800 and the next from 800 to
    // 0.
    const bool forward = index > currentIndex;
    // The next page is sized like the current one and shown on top; the tab widget's own index
    // changes only in onAnimationFinished.
    next->resize(current->size());
    next->show();
    next->raise();

    // The group belongs to the panel and owns both animations; DeleteWhenStopped deletes it when
    // it ends.
    auto *group = new QParallelAnimationGroup(this);
    auto slide = [group](QWidget *page, const QPoint &from, const QPoint &to) {
        auto *animation = new QPropertyAnimation(page, "pos", group);
        animation->setDuration(kSlideDuration);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
    };
    slide(current, QPoint(0, 0), QPoint(forward ? -width : width, 0));
    slide(next, QPoint(forward ? width : -width, 0), QPoint(0, 0));

    m_slideOutPage = current;
    m_slideInPage = next;
    m_isAnimation = true;
    m_selectedIndex = index;
    connect(group, &QAbstractAnimation::finished, this, &MDIPanel::onAnimationFinished);
    // A page closed while it slides ends the slide at once.
    for (QWidget *page : { current, next }) {
        // The group is the connection context, so the handler goes with the group. The queued call
        // runs after the page's destruction has unwound.
        connect(page, &QObject::destroyed, group, [this, group] {
            group->stop();
            QMetaObject::invokeMethod(this, "onAnimationFinished", Qt::QueuedConnection);
        });
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MDIPanel::onAnimationFinished()
{
    // A second call, through both finished and a closed page, is ignored once m_isAnimation is
    // false.
    if (!m_isAnimation)
        return;
    // Either page may have been closed while it slid.
    if (m_slideInPage)
        m_slideInPage->setGraphicsEffect(nullptr);
    if (m_slideOutPage) {
        // The slid-out page returns to the origin, so it appears in place when selected again.
        m_slideOutPage->move(0, 0);
        m_slideOutPage->setGraphicsEffect(nullptr);
    }
    m_isAnimation = false;
    if (!m_tabWidget)
        return;
    // m_selectedIndex may have changed during the slide through showAction, so the slide can end
    // on a different tab.
    m_tabWidget->setCurrentIndex(m_selectedIndex);
    // The incoming page is hidden again when the slide ended on another tab.
    if (m_slideInPage && m_tabWidget->currentWidget() != m_slideInPage)
        m_slideInPage->hide();
}

// ---- actions ----

// "No action" as scripts see it; an invalid value would reach them wrapped.
QScriptValue MDIPanel::noAction() const
{
    return engine() ? engine()->undefinedValue() : QScriptValue();
}

QScriptValue MDIPanel::currentAction()
{
    return m_currentAction.isValid() ? m_currentAction : noAction();
}

bool MDIPanel::reportActionError()
{
    QScriptEngine *scriptEngine = engine();
    // True only when an uncaught exception was pending and has now been reported.
    if (!scriptEngine || !scriptEngine->hasUncaughtException())
        return false;
    reportActionError(scriptEngine->uncaughtException());
    return true;
}

void MDIPanel::reportActionError(const QScriptValue &error)
{
    QScriptEngine *scriptEngine = engine();
    if (IScriptHost *host = scriptHostOf(scriptEngine, nullptr))
        host->handleError(error);
    else
        LogUtils::error(error.toString());
    // Reported once; the calling script gets the failed result instead.
    scriptEngine->clearExceptions();
}

QScriptValue MDIPanel::openAction(const QVariantMap &pageData, const QString &storeName)
{
    // attachFormPage takes this data if the action's script shows a form; both callers clear it
    // afterwards.
    m_pendingPageData = pageData;
    QScriptEngine *scriptEngine = engine();
    if (!scriptEngine)
        return QScriptValue(QScriptValue::NullValue);
    const QString type = dataText(pageData, kActionType);
    const QVariantMap params = dataParams(pageData);
    // A placeholder page keeps its name when parameters are added on loading,
    // and its action is found under that name.
    const QString name = storeName.isEmpty() ? actionPageName(pageData) : storeName;

    // The file is required and the action built in a fresh context, which is popped before
    // returning.
    QScriptContext *context = scriptEngine->pushContext();
    QScriptValue action;
    IScriptHost *host = scriptHostOf(scriptEngine, context);
    if (host && host->requireFile(dataText(pageData, kActionUrl), context)) {
        if (params.isEmpty()) {
            // Without params, a bare instance of the type is made. With params, PageParams is set
            // on the new object unless the evaluation threw.
            action
                = scriptEngine->evaluate(QStringLiteral("(function(){return new %0();})();").arg(type), QString(), 1);
        } else {
            action = scriptEngine->evaluate(
                QStringLiteral("(function(){var action = new %0(); return action;})();").arg(type), QString(), 1);
            if (!scriptEngine->hasUncaughtException())
                action.setProperty(
                    QLatin1String(kPageParams), scriptEngine->toScriptValue(params), QScriptValue::KeepExistingFlags);
        }
    }
    // What the loader raised lives in the pushed context: take it before it goes.
    const bool failed = scriptEngine->hasUncaughtException();
    const QScriptValue error = failed ? scriptEngine->uncaughtException() : QScriptValue();
    scriptEngine->popContext();
    if (failed)
        reportActionError(error);
    if (failed || !action.isObject())
        return QScriptValue(QScriptValue::NullValue);

    // Parent is given the panel's parent.
    action.setProperty(QStringLiteral("Parent"), get_Parent(), QScriptValue::KeepExistingFlags);
    m_currentAction = action;
    // Forgetting first keeps one entry per name, so the newest action for a name replaces the
    // older one.
    forgetAction(name);
    m_actionList.append(qMakePair(name, action));
    return action;
}

bool MDIPanel::openPage(const QVariantMap &pageData)
{
    m_attachedPage.clear();
    const QScriptValue action = openAction(pageData);
    bool opened = action.isObject();
    if (opened) {
        callScriptMethod(action, QStringLiteral("executeMDI"));
        // Opened only when the action exists and executeMDI raised no exception.
        opened = !reportActionError();
    }
    // Forms shown later outside any action must not take this action's data.
    m_pendingPageData.clear();
    // Only the page this action brought gets its key; another page keyed so
    // would answer for an address it does not show.
    if (opened && m_attachedPage) {
        // The page's previous key object is deleted before the new one is stored under the same
        // id.
        delete dynamic_cast<PageUserData *>(m_attachedPage->userData(kPageUserDataId));
        m_attachedPage->setUserData(kPageUserDataId, new PageUserData(pageKey(pageData)));
    }
    m_attachedPage.clear();
    return opened;
}

QScriptValue MDIPanel::actionOfPage(const QString &text)
{
    for (const auto &entry : qAsConst(m_actionList)) {
        // The first entry with this name wins; a missing name gives a script null.
        if (entry.first == text)
            return entry.second;
    }
    return QScriptValue(QScriptValue::NullValue);
}

void MDIPanel::forgetAction(const QString &name)
{
    for (int i = 0; i < m_actionList.size(); ++i) {
        if (m_actionList.at(i).first == name) {
            m_actionList.removeAt(i);
            return;
        }
    }
}

void MDIPanel::selectCurrentAction(int index)
{
    if (!m_tabWidget || !m_tabWidget->widget(index))
        return;
    const QScriptValue action = actionOfPage(pageNameAt(index));
    // The current action changes only when the page has a stored action.
    if (!action.isNull() && action.isValid())
        m_currentAction = action;
}

Control *MDIPanel::createActionForm(const QVariantMap &pageData, const QString &storeName)
{
    const QScriptValue action = openAction(pageData, storeName);
    // Nothing is attached on this path: the data must not wait for a later form.
    m_pendingPageData.clear();
    if (!action.isObject())
        return nullptr;
    // Form is read through the prototype chain and must be a Form control.
    const QScriptValue value = action.property(QStringLiteral("Form"), QScriptValue::ResolvePrototype);
    IFormSurface *form = hostForm(value);
    if (!form)
        return nullptr;
    auto *control = qobject_cast<Control *>(value.toQObject());
    // Null when pageOfForm gives no window.
    return pageOfForm(form, control) ? control : nullptr;
}

void MDIPanel::addActionFormPage(const QVariantMap &pageData)
{
    Control *control = createActionForm(pageData);
    IFormSurface *form = control ? hostForm(control->scriptValue()) : nullptr;
    if (!form || !form->window() || !m_tabWidget)
        return;
    QWidget *page = form->window();
    // Marked like every action page, so that its tab and action are found
    // by name rather than by position.
    page->setProperty("PageData", pageData);
    page->setProperty("PageName", actionPageName(pageData));
    rememberForm(page, control);
    m_tabWidget->addTab(page, dataText(pageData, kActionTitle));
}

void MDIPanel::addPlaceholderPages()
{
    for (const QVariantMap &pageData : qAsConst(m_pageDataList)) {
        if (!pageData.isEmpty())
            addPlaceholderPage(pageData);
    }
}

void MDIPanel::addPlaceholderPage(const QVariantMap &pageData)
{
    const QString name = actionPageName(pageData);
    // A name already waiting as a placeholder gets no second tab.
    if (m_placeholderNames.contains(name) || !m_tabWidget)
        return;
    m_placeholderNames.append(name);
    auto *page = new QWidget;
    page->setObjectName(name);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page->setProperty("PageData", pageData);
    page->setProperty("PageName", name);
    // loadPage connects the form's OnDestroyed to this page's close, and this attribute makes that
    // close delete the page.
    page->setAttribute(Qt::WA_DeleteOnClose);
    m_tabWidget->addTab(page, dataText(pageData, kActionTitle));
}

// Returns 1 when there is no page or it is not an unloaded placeholder, 0 when its form could not
// be built, and 2 when the form was loaded. The placeholder name is dropped before building, so a
// failed page is not tried again.
int MDIPanel::loadPage(int index, const QVariantMap &extraParams)
{
    m_selectedIndex = index;
    QWidget *page = m_tabWidget ? m_tabWidget->widget(index) : nullptr;
    if (!page)
        return 1;
    const QString name = page->objectName();
    if (name.isEmpty() || !m_placeholderNames.contains(name))
        return 1;
    m_placeholderNames.removeOne(name);
    auto *layout = new QHBoxLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QVariantMap pageData = page->property("PageData").toMap();
    if (!extraParams.isEmpty())
        pageData.insert(QLatin1String(kPageParams), mergeParams(dataParams(pageData), extraParams));
    // Stored under the placeholder's own PageName, so actionOfPage(pageNameAt) finds it even when
    // the params changed the data.
    Control *control = createActionForm(pageData, page->property("PageName").toString());
    IFormSurface *form = control ? hostForm(control->scriptValue()) : nullptr;
    if (!form || !form->window())
        return 0;
    layout->addWidget(form->window(), 0);
    page->setProperty("CurrentForm", control->scriptValue().toVariant());
    rememberForm(page, control);
    connect(control, SIGNAL(OnDestroyed()), page, SLOT(close()));
    return 2;
}

void MDIPanel::addAction(
    const QString &title, const QString &url, const QString &actionType, const QVariantMap &pageParams)
{
    if (m_isMDI)
        return;
    QVariantMap pageData;
    pageData.insert(QLatin1String(kActionTitle), title);
    pageData.insert(QLatin1String(kActionUrl), url);
    pageData.insert(QLatin1String(kActionType), actionType);
    pageData.insert(QLatin1String(kPageParams), pageParams);
    // A record equals another only when all four fields, params included, are equal.
    const int known = m_pageDataList.indexOf(pageData);
    if (known >= 0) {
        const int tab = tabOfPageName(actionPageName(pageData));
        // A known record with a tab is only selected. Before initialization, the record alone is
        // enough, since it becomes a placeholder.
        if (tab >= 0 || !isInitialized()) {
            if (tab >= 0)
                selectTab(tab);
            return;
        }
        // Its form did not load last time: it gets a page now if it can.
        m_pageDataList.removeAt(known);
    }
    m_pageDataList.append(pageData);
    if (!isInitialized())
        return;
    addActionFormPage(pageData);
    // Selects the last tab, which is the new page when one was added.
    set_SelectedIndex(get_Count() - 1);
}

void MDIPanel::addAction(const QString &title, const QString &url, const QString &actionType)
{
    addAction(title, url, actionType, QVariantMap());
}

QScriptValue MDIPanel::showAction(int index, const QVariantMap &pageParams)
{
    if (m_isMDI)
        return QScriptValue(QScriptValue::NullValue);
    // Also during a slide, so that the running slide ends on this page.
    m_selectedIndex = index;
    if (!isInitialized() || m_isAnimation)
        return noAction();
    const int loaded = loadPage(index, pageParams);
    // The placeholder's form failed to build, so no action is returned.
    if (loaded == 0)
        return noAction();
    QScriptValue action = actionOfPage(pageNameAt(index));
    if (action.isNull())
        action = noAction();
    // Only for an already loaded page with new params: they merge into the action's PageParams,
    // and the new value wins for a shared key. Example: old {id: 1} and new {id: 2} leave id 2.
    if (loaded == 1 && action.isObject() && !pageParams.isEmpty()) {
        const QVariantMap old
            = ScriptConversion::toVariant(action.property(QLatin1String(kPageParams), QScriptValue::ResolvePrototype))
                  .toMap();
        const QVariantMap merged = old.isEmpty() ? pageParams : mergeParams(pageParams, old);
        action.setProperty(
            QLatin1String(kPageParams), engine()->toScriptValue(merged), QScriptValue::KeepExistingFlags);
    }
    slideTo(index);
    return action;
}

QScriptValue MDIPanel::showAction(int index)
{
    return showAction(index, QVariantMap());
}

VESK_SCRIPT_EVENT(MDIPanel, PageAdded, OnPageAdded(QScriptValue, QVariant))
VESK_SCRIPT_EVENT(MDIPanel, PageRemoved, OnPageRemoved(QScriptValue, QVariant))
VESK_SCRIPT_EVENT(MDIPanel, SelectedChange, OnSelectedChange(QScriptValue, QVariant))
