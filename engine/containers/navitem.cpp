/*
 * Builds a navigation item as a root widget holding a fixed-height title strip above a scrollable
 * content area that starts hidden, and keeps the root's fixed height equal to the parts on view.
 * Scripts call addTitle and addContent before or after initialize(); initialize() gathers the
 * controls of both panels, walking nested containers, into one list for the whole item and one for
 * each part, attaches the panels' layouts and applies title visibility and the open state. Each
 * open or close emits expandChangeHeight with the height change, plus expanded for items in a
 * named group, which NavGroup listens to. The event filter turns title releases into clicks,
 * follows content resizes and reports the root's height when shown.
 */
#include "containers/navitem.h"

#include "containers/hpanel.h"
#include "containers/popup.h"
#include "containers/scrollbarex.h"
#include "ui/formsurface.h"
#include "ui/qtmessagebox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>

NavItem::NavItem()
    : m_rootWidget(new QWidget)
    , m_rootLayout(new QVBoxLayout)
    , m_allControls(createControlCollection())
{
    m_rootWidget->setProperty("NavItem", true);
    m_rootLayout->setAlignment(Qt::AlignTop);
    m_rootLayout->setSpacing(0);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootWidget->setLayout(m_rootLayout);
    setWidget(m_rootWidget);
}

NavItem::~NavItem()
{
    // The three collections belong to the item; the title and content ones stay null until their
    // part is built.
    delete m_allControls;
    delete m_titleControls;
    delete m_contentControls;
}

QScrollArea *NavItem::contentArea() const
{
    return m_contentArea;
}

void NavItem::set_TitleWidth(int value)
{
    m_titleWidth = value;
    // The root's width is fixed at once; the title and content widgets get the same width in
    // initialize().
    m_rootWidget->setFixedWidth(value);
}

int NavItem::get_ContentHeight() const
{
    // Once content exists this is the real widget height, which can differ from the stored value.
    return m_contentWidget ? m_contentWidget->height() : m_contentHeight;
}

void NavItem::set_ContentHeight(int value)
{
    m_contentHeight = value;
    // Before initialisation, or without content, the value is only stored; buildContent and
    // applyVisibleTitle use it later.
    if (!isInitialized() || !m_hasContent || !m_contentArea)
        return;
    m_contentArea->setMinimumHeight(value);
    resizeRoot();
}

void NavItem::set_IsExpanded(bool value)
{
    // Setting the current state again returns early, so no height change is reported twice.
    if (value == m_expanded)
        return;
    m_expanded = value;
    if (isInitialized() && m_hasContent)
        applyExpanded();
}

void NavItem::addTitle(PanelBase *value)
{
    m_hasTitle = true;
    // The title strip is built on the first addTitle only; later calls add to the same panel.
    if (!m_titleWidget)
        buildTitle();
    m_titlePanel->addControl(value);
    // Forces the next collectControls to scan the panels again.
    m_controlsCollected = false;
}

void NavItem::buildTitle()
{
    m_titleControls = createControlCollection();
    m_titleWidget = new QWidget;
    m_titlePanel = new HPanel;
    m_titlePanel->setEngine(engine());
    m_titleLayout = new QVBoxLayout;
    m_titleLayout->setContentsMargins(0, 0, 0, 0);
    m_titleWidget->setFixedHeight(m_titleHeight);
    m_titleWidget->setLayout(m_titleLayout);
    m_titleWidget->setProperty("NavItemTitle", true);
    // Lets eventFilter see clicks on the title.
    m_titleWidget->installEventFilter(this);
    m_rootLayout->addWidget(m_titleWidget, 0);
}

void NavItem::addContent(const QScriptValue &value)
{
    m_contentValue = value;
    // An invalid, undefined or null value removes any content and leaves the item with a title
    // only.
    if (!value.isValid() || value.isUndefined() || value.isNull()) {
        removeContent();
        m_hasContent = false;
        return;
    }
    // Before initialisation nobody has counted the old area's height yet:
    // it goes without a report, but it must not stay behind hidden.
    if (m_contentArea)
        removeContent();
    // Stays false unless attachContent succeeds.
    m_hasContent = false;
    buildContent();
    if (!attachContent())
        QtMessageBox::show(QString::fromUtf8("悲剧了,Content初始化失败！"));
    m_controlsCollected = false;
    if (!isInitialized())
        return;
    // Clearing the flag first keeps set_IsExpanded(true) from returning early, so the new area
    // opens and reports its height.
    m_expanded = false;
    collectControls();
    applyContent();
    set_IsExpanded(true);
}

void NavItem::buildContent()
{
    m_contentControls = createControlCollection();
    // The area is a child of the root and stays hidden until the item opens.
    m_contentArea = new QScrollArea(m_rootWidget);
    m_contentArea->setProperty("NavItemContent", true);
    m_contentArea->setFocusPolicy(Qt::NoFocus);
    m_contentWidget = new QWidget(m_contentArea);
    m_contentPanel = new HPanel;
    m_contentPanel->setEngine(engine());
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentWidget->setLayout(m_contentLayout);
    m_contentWidget->setProperty("NavItemContent", true);
    m_contentWidget->installEventFilter(this);
    m_contentLayout->setAlignment(Qt::AlignTop);
    m_contentScrollBar = new ScrollBarEx(Qt::Vertical, m_contentArea);
    m_contentArea->setVerticalScrollBar(m_contentScrollBar);
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setWidget(m_contentWidget);
    m_contentArea->setMinimumHeight(m_contentHeight);
    m_contentArea->hide();
    m_rootLayout->addWidget(m_contentArea, 0);
}

bool NavItem::attachContent()
{
    auto *control = qobject_cast<Control *>(m_contentValue.toQObject());
    // Anything that is not a Control is refused, as is a control for which
    // contentHoldsOwner(control, this) is true.
    if (!control || contentHoldsOwner(control, this))
        return false;
    auto *form = qobject_cast<IFormSurface *>(control);
    if (!form) {
        m_contentPanel->addControl(control);
    } else {
        // The form goes with the item: its panel lives in the content area.
        m_contentPanel->addControl(form->mainPanelControl());
        control->setParent(m_contentPanel);
    }
    m_hasContent = true;
    return true;
}

void NavItem::removeContent()
{
    if (m_contentArea) {
        // Only an open area counts in the item's height; a closed one
        // reported its height when it closed.
        if (!m_contentArea->isHidden())
            emit expandChangeHeight(-m_contentArea->height());
        // deleteLater keeps the area alive until control returns to the event loop; the pointers
        // are cleared now so later code sees no area at once.
        m_contentArea->deleteLater();
        m_contentArea = nullptr;
        m_contentWidget = nullptr;
        m_contentPanel = nullptr;
    }
    if (m_contentControls) {
        // getControl must not find what goes with the old area.
        for (Control *control : qAsConst(*m_contentControls))
            m_allControls->removeAll(control);
        delete m_contentControls;
        m_contentControls = nullptr;
    }
    // With the content gone the root is only as tall as the title.
    m_rootWidget->setFixedHeight(m_titleHeight);
}

void NavItem::collectControls()
{
    // The cached lists serve until addTitle or addContent marks them stale.
    if (m_controlsCollected)
        return;
    m_controlsCollected = true;
    // Emptied first, so controls no longer in either panel do not linger.
    m_allControls->clear();
    if (m_hasTitle && m_titleControls && m_titlePanel) {
        m_titleControls->clear();
        collectFrom(m_titlePanel->controls(), m_titleControls);
    }
    if (m_hasContent && m_contentControls && m_contentPanel) {
        m_contentControls->clear();
        collectFrom(m_contentPanel->controls(), m_contentControls);
    }
}

void NavItem::collectFrom(ControlCollection *controls, ControlCollection *target)
{
    if (!controls)
        return;
    // The loop walks a copy, so the container's own list may change during the walk.
    const ControlCollection listed = *controls;
    for (Control *control : listed) {
        if (!control)
            continue;
        // appendUnique keeps a control reached twice from being listed twice.
        m_allControls->appendUnique(control);
        target->appendUnique(control);
        // A destroyed control is dropped from every list by forgetControl.
        connect(control, &QObject::destroyed, this, &NavItem::forgetControl, Qt::UniqueConnection);
        control->setOwner(owner());
        if (IControlContainer *container = asControlContainer(control))
            collectFrom(container->controls(), target);
    }
}

void NavItem::forgetControl(QObject *object)
{
    // Compares addresses only, since the object is being destroyed; the walk runs backwards so
    // removeAt does not skip entries.
    for (ControlCollection *list : { m_allControls, m_titleControls, m_contentControls }) {
        if (!list)
            continue;
        for (int i = list->size() - 1; i >= 0; --i) {
            if (static_cast<QObject *>(list->at(i)) == object)
                list->removeAt(i);
        }
    }
}

void NavItem::applyTitle()
{
    if (!m_hasTitle || !m_titleWidget || !m_titlePanel)
        return;
    m_titleWidget->setObjectName(get_Name() + QLatin1String("_Title"));
    m_titlePanel->ensureInitialized();
    // Iterates a copy of the collected list, since initialising a control can touch the
    // collections.
    for (Control *control : ControlCollection(*m_titleControls)) {
        control->ensureInitialized();
        control->setOwner(owner());
    }
    // The panel's layout is nested in the title strip's column.
    m_titleLayout->addLayout(m_titlePanel->layout(), 0);
}

void NavItem::applyContent()
{
    if (!m_contentArea || !m_contentPanel)
        return;
    const QString name = get_Name() + QLatin1String("_Content");
    m_contentArea->setObjectName(name);
    m_contentWidget->setObjectName(name);
    m_contentPanel->ensureInitialized();
    for (Control *control : ControlCollection(*m_contentControls)) {
        control->ensureInitialized();
        control->setOwner(owner());
    }
    m_contentLayout->addLayout(m_contentPanel->layout(), 0);
}

void NavItem::initialize()
{
    // Controls are collected before the apply steps, which walk the collected lists; applyExpanded
    // comes last so its heights include title visibility.
    collectControls();
    applyTitle();
    if (m_hasContent) {
        applyContent();
        // MaxContentHeight only reaches the area here, so setting it later has no effect on the
        // area.
        m_contentArea->setMaximumHeight(m_maxContentHeight);
    }
    if (m_titleWidth > -1) {
        if (m_hasTitle)
            m_titleWidget->setFixedWidth(m_titleWidth);
        if (m_hasContent)
            m_contentWidget->setFixedWidth(m_titleWidth);
    }
    applyVisibleTitle();
    applyExpanded();
}

void NavItem::applyVisibleTitle()
{
    // An item without a title counts as one whose title is hidden, so resizeRoot adds no title
    // height.
    if (m_hasTitle)
        m_titleWidget->setVisible(m_visibleTitle);
    else
        m_visibleTitle = false;
    if (m_hasContent)
        m_contentArea->setMinimumHeight(m_contentHeight);
    resizeRoot();
}

void NavItem::resizeRoot()
{
    if (m_hasTitle)
        m_titleWidget->setFixedHeight(m_titleHeight);
    // Example: a visible 30 title with open content of 50 gives 80; closed it gives 30, and with a
    // hidden title 0.
    const int title = m_visibleTitle ? m_titleHeight : 0;
    const int content = m_expanded ? m_contentHeight : 0;
    m_rootWidget->setFixedHeight(title + content);
}

void NavItem::applyExpanded()
{
    if (!m_hasContent || !m_contentArea)
        return;
    if (!m_expanded) {
        // An area that is not open (a closed item being initialised) takes
        // nothing away: its height never counted.
        if (m_contentArea->isHidden())
            return;
        const int h = m_contentArea->height();
        m_contentArea->hide();
        m_rootWidget->setFixedHeight(m_titleHeight);
        emit expandChangeHeight(-h);
        return;
    }
    m_contentArea->show();
    const int h = m_contentArea->height();
    if (m_visibleTitle && m_hasTitle) {
        m_rootWidget->setFixedHeight(m_titleWidget->height() + h);
        emit expandChangeHeight(h);
        if (!m_groupName.isEmpty())
            emit expanded();
        return;
    }
    // Without a title the root does not grow by h but goes from its last
    // height to h: that difference is what a group must add.
    const int before = m_rootWidget->height();
    m_rootWidget->setFixedHeight(h);
    // Example without a title: the root was 30 and the area is 120, so the root becomes 120 and
    // the group is told +90.
    emit expandChangeHeight(h - before);
}

void NavItem::contentResized()
{
    // A closed item keeps only its title height.
    if (!m_expanded) {
        m_rootWidget->setFixedHeight(m_titleHeight);
        return;
    }
    const int c = m_contentWidget->height();
    const int s = m_contentArea->height();
    // Nothing to do when the area already sits at the cap, when ContentHeight alone reaches the
    // cap, or when the content fits the minimum.
    if (s == m_maxContentHeight || m_contentHeight >= m_maxContentHeight || c <= m_contentHeight)
        return;
    // Example with ContentHeight 50 and cap 5000: content grown to 200 gives an area of 202 and a
    // root of TitleHeight + 202; content of 6000 gives 5000.
    const int m = c <= m_maxContentHeight ? c + 2 : m_maxContentHeight;
    m_contentArea->setMinimumHeight(m);
    m_rootWidget->setFixedHeight(m_titleHeight + m);
}

QScriptValue NavItem::getControl(const QString &name)
{
    // Only an empty list is rescanned; a stale but non-empty list is searched as it stands.
    if (m_allControls->isEmpty())
        collectControls();
    for (Control *control : qAsConst(*m_allControls)) {
        if (control && control->get_Name() == name)
            return control->scriptValue();
    }
    // Both placeholders are filled in before the script error is raised.
    throwScriptError(QString::fromUtf8("%0组 找不到控件 %1")
                         .replace(QLatin1String("%0"), get_Name())
                         .replace(QLatin1String("%1"), name));
    return QScriptValue(QScriptValue::NullValue);
}

bool NavItem::eventFilter(QObject *watched, QEvent *event)
{
    if (m_titleWidget && watched == m_titleWidget) {
        if (event->type() != QEvent::MouseButtonRelease)
            return Widget::eventFilter(watched, event);
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        // Only a release inside the title's rectangle counts, and one over a QLabel child raises
        // no click.
        if (QRect(QPoint(0, 0), m_titleWidget->size()).contains(pos)) {
            QWidget *child = m_titleWidget->childAt(pos);
            if (!child || !child->inherits("QLabel"))
                handleMouseClick();
        }
        return false;
    }
    if (m_contentWidget && watched == m_contentWidget) {
        // Content whose height already reaches the cap needs no resize tracking.
        if (m_contentHeight >= m_maxContentHeight)
            return false;
        if (event->type() == QEvent::Resize)
            contentResized();
        return Widget::eventFilter(watched, event);
    }
    if (watched == m_rootWidget && event->type() == QEvent::Show)
        emit showHeight(m_rootWidget->height() + 8);
    // A release on the title that the title did not take reaches the root as
    // well: the title has decided on it already, a second decision would turn
    // one click into a double click, and a click on a label into a click.
    if (watched == m_rootWidget && event->type() == QEvent::MouseButtonRelease && m_titleWidget
        && m_titleWidget->isVisible() && m_titleWidget->geometry().contains(static_cast<QMouseEvent *>(event)->pos()))
        return false;
    return Widget::eventFilter(watched, event);
}
