/*
 * Implements a scrollable panel whose controls are laid out by a FlowLayout inside a QScrollArea,
 * with a ScrollBarEx as vertical bar. m_controls is the ordered control list, and the layout is
 * kept in that order, which insertItem and removeItem rely on when they take layout items by a
 * control's index. Before initialize, adds, inserts and removes touch only the list; after it,
 * they also register with or unregister from the owning form and update the layout. Scroll bar
 * moves reach scripts as onScroll.
 */
#include "containers/flowpanel.h"

#include "containers/flowlayout.h"
#include "containers/panelbase.h"
#include "containers/scrollbarex.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

// The control goes with the widget that carries it, once the current event is
// handled: a script may still be inside one of its handlers.
void disposeLater(Control *control)
{
    // A panel only loses its layout: the items are cleared and the layout deleted later. Another
    // Widget hides and defer-deletes its outer widget; any other control is deleted later itself.
    if (auto *panel = qobject_cast<PanelBase *>(control)) {
        if (QLayout *layout = panel->layout()) {
            Widget::clearLayout(layout);
            layout->deleteLater();
        }
        return;
    }
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    if (!outer) {
        control->deleteLater();
        return;
    }
    outer->hide();
    outer->deleteLater();
}

} // namespace

FlowPanel::FlowPanel()
    : m_content(new QWidget)
    , m_flowLayout(new FlowLayout(-1, -1, -1))
    , m_controls(createControlCollection())
    , m_scrollArea(new QScrollArea)
{
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setAutoFillBackground(true);
    m_content->setProperty("flowPanel", true);
    m_flowLayout->setContentsMargins(0, 0, 0, 0);
    m_content->setLayout(m_flowLayout);

    // The content widget is resized to the viewport, so the flow wraps at the visible width.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setMinimumSize(200, 22);
    m_scrollArea->setAutoFillBackground(true);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The custom bar replaces the area's own vertical bar; the horizontal bar stays the standard
    // one.
    m_vBar = new ScrollBarEx(Qt::Vertical, m_scrollArea);
    m_scrollArea->setVerticalScrollBar(m_vBar);
    m_hBar = m_scrollArea->horizontalScrollBar();
    m_scrollArea->setWidget(m_content);
    setWidget(m_scrollArea);
    connect(m_vBar, &QScrollBar::valueChanged, this, &FlowPanel::raiseVBarChange);
    connect(m_hBar, &QScrollBar::valueChanged, this, &FlowPanel::raiseHBarChange);
}

FlowPanel::~FlowPanel()
{
    delete m_controls;
}

IFormSurface *FlowPanel::form() const
{
    return owner() ? qobject_cast<IFormSurface *>(owner()) : nullptr;
}

void FlowPanel::registerWithForm(Control *control)
{
    if (IFormSurface *surface = form())
        surface->registerAddedControl(control);
}

void FlowPanel::initialize()
{
    const QString name = get_Name();
    m_content->setObjectName(name);
    m_scrollArea->setObjectName(name + QLatin1String("_ScrollViewer"));
    // A copy of the list is walked; each control is placed in list order.
    const ControlCollection listed = *m_controls;
    for (Control *control : listed)
        placeInFlow(control);
}

void FlowPanel::placeInFlow(Control *control)
{
    control->ensureInitialized();
    QWidget *placed = nullptr;
    // A panel is not placed as its own widget: a new QWidget takes over its layout, with spacing
    // and margins set to 0.
    if (auto *panel = qobject_cast<PanelBase *>(control)) {
        placed = new QWidget;
        if (QLayout *layout = panel->layout()) {
            layout->setSpacing(0);
            layout->setContentsMargins(0, 0, 0, 0);
            placed->setLayout(layout);
        }
    } else if (auto *widget = qobject_cast<Widget *>(control)) {
        placed = widget->outerWidget();
    }
    // A control that is neither a panel nor a Widget joins the list but gets no place in the
    // layout.
    if (placed)
        m_flowLayout->addWidget(placed);
    m_flowLayout->update();
}

void FlowPanel::addControl(Control *control)
{
    if (!control || refuseNestingInItself(this, control))
        return;
    m_controls->append(control);
    // Before initialize the control only joins the list; initialize places it later.
    if (!isInitialized())
        return;
    registerWithForm(control);
    placeInFlow(control);
}

void FlowPanel::insertItem(Control *item, int index)
{
    // A negative index is refused; an index at or past the end appends.
    if (!item || index < 0 || refuseNestingInItself(this, item))
        return;
    if (index >= m_controls->size()) {
        addControl(item);
        return;
    }
    if (!isInitialized()) {
        m_controls->insert(index, item);
        return;
    }
    // FlowLayout only appends, so the items from index on are taken off and re-added after the new
    // one. Example: A, B, C with X at 1: B and C are taken, X placed, then B and C, giving A, X,
    // B, C.
    QList<QLayoutItem *> kept;
    for (int i = m_flowLayout->count() - 1; i >= index; --i)
        kept.prepend(m_flowLayout->takeAt(i));
    m_controls->insert(index, item);
    registerWithForm(item);
    placeInFlow(item);
    for (QLayoutItem *layoutItem : kept)
        m_flowLayout->addItem(layoutItem);
    m_flowLayout->update();
}

void FlowPanel::removeItem(Control *item)
{
    if (!item)
        return;
    // Before initialize there is nothing in the layout or the form, so list removal and deferred
    // disposal are all.
    if (!isInitialized()) {
        if (m_controls->removeAll(item) > 0)
            disposeLater(item);
        return;
    }
    // Every control inside the item leaves the form's list too, or the form
    // would go on finding and saving controls that are gone.
    if (IFormSurface *surface = form()) {
        ControlCollection removed;
        removed.append(item);
        surface->unregisterControls(&removed);
    }
    const int index = m_controls->indexOf(item);
    if (index < 0)
        return;
    // The widget stays a hidden child of the panel until it is deleted, so it
    // never shows up as a window of its own.
    if (QLayoutItem *layoutItem = m_flowLayout->takeAt(index)) {
        if (QWidget *placed = layoutItem->widget()) {
            placed->hide();
            placed->deleteLater();
        }
        delete layoutItem;
    }
    m_controls->removeAll(item);
    // A removed panel also has the items of its own layout cleared.
    if (qobject_cast<PanelBase *>(item))
        Widget::clearLayout(static_cast<PanelBase *>(item)->layout());
    m_flowLayout->update();
}

int FlowPanel::indexOf(Control *item)
{
    return item ? m_controls->indexOf(item) : -1;
}

QScriptValue FlowPanel::indexAt(int index)
{
    if (index < 0 || index >= m_controls->size())
        return QScriptValue(QScriptValue::NullValue);
    return m_controls->at(index)->scriptValue();
}

int FlowPanel::itemCount()
{
    return m_controls->size();
}

void FlowPanel::scrollToWidget(Control *item)
{
    // The item's top is the summed height of the Widgets before it; other controls add 0.
    const int index = item ? m_controls->indexOf(item) : -1;
    if (index < 0)
        return;
    int above = 0;
    for (int i = 0; i < index; ++i) {
        if (auto *widget = qobject_cast<Widget *>(m_controls->at(i)))
            above += widget->get_Height();
    }
    const int position = m_vBar->sliderPosition();
    const int height = m_scrollArea->height() - 1;
    // Scrolls so the item's top is at the slider when that top lies too far below the view or a
    // little above it. Example: scroll area 201 high, position 0, top 250: 250 > 181, so the
    // slider goes to 250. Position 300, top 250: 50 < 191, so it also goes to 250.
    if (above - position > height - 19 || (position > above && position - above < height - 9))
        m_vBar->setSliderPosition(above);
}

void FlowPanel::clear()
{
    // The form unregisters every listed control before the list is emptied.
    if (IFormSurface *surface = form())
        surface->unregisterControls(m_controls);
    m_controls->clear();
    Widget::clearLayout(m_flowLayout);
}

void FlowPanel::set_ShowScrollBar(bool value)
{
    m_showScrollBar = value;
    // Off hides both bars for good; on shows each bar only when the content needs it.
    const Qt::ScrollBarPolicy policy = value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_scrollArea->setVerticalScrollBarPolicy(policy);
    m_scrollArea->setHorizontalScrollBarPolicy(policy);
}

void FlowPanel::set_Spacing(int value)
{
    m_spacing = value;
    // Stored as well, and given to the layout for both directions.
    m_flowLayout->setSpacing(value);
}

int FlowPanel::get_Padding() const
{
    return m_flowLayout->margin();
}

void FlowPanel::set_Padding(int value)
{
    m_flowLayout->setContentsMargins(value, value, value, value);
}

int FlowPanel::get_MaxVScrollValue() const
{
    return m_vBar->maximum();
}

void FlowPanel::set_MaxVScrollValue(int value)
{
    m_vBar->setMaximum(value);
}

int FlowPanel::get_MaxHScrollValue() const
{
    return m_hBar->maximum();
}

void FlowPanel::set_MaxHScrollValue(int value)
{
    m_hBar->setMaximum(value);
}

void FlowPanel::raiseVBarChange(int value)
{
    // Each scroll reports one axis and 0 for the other: vertical moves give (0, value), horizontal
    // ones (value, 0).
    emit onScroll(0, value);
}

void FlowPanel::raiseHBarChange(int value)
{
    emit onScroll(value, 0);
}

VESK_SCRIPT_EVENT(FlowPanel, OnScroll, onScroll(int, int))
