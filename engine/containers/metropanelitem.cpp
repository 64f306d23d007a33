/*
 * Builds a tile's widget around a script-supplied content control and turns mouse releases on it
 * into clicks. initialize lays the content out, either by reusing a PanelBase's own layout or by
 * wrapping the control in a vertical box, and records the content and all its nested children so
 * getControl can find them by name. It also puts an event filter on every widget in that layout. A
 * release is a click only if it uses the left button on the tile widget, lands inside the tile,
 * and does not end a drag that the panel marked.
 */
#include "containers/metropanelitem.h"

#include "containers/panelbase.h"
#include "containers/vpanel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>

MetroPanelItem::MetroPanelItem()
    : m_tileWidget(new QWidget)
{
    m_tileWidget->setAutoFillBackground(true);
    setWidget(m_tileWidget);
}

MetroPanelItem::~MetroPanelItem()
{
    m_content = QScriptValue();
}

void MetroPanelItem::initialize()
{
    // Nothing is built until Content holds a Widget, so content that is unset or not a widget
    // leaves the tile empty.
    auto *content = qobject_cast<Widget *>(m_content.toQObject());
    if (!content)
        return;
    // appendUnique keeps a second initialize from listing the content twice.
    m_controls.appendUnique(content);
    // A content control freed by its script must not stay findable. The
    // pointer is taken while the control is whole: by the time destroyed()
    // arrives only its QObject is left, and a cast to Control is undefined.
    Control *const contentControl = content;
    connect(content, &QObject::destroyed, this, [this, contentControl] { m_controls.removeAll(contentControl); });
    content->ensureInitialized();
    initializeChildren(content);

    QLayout *layout = nullptr;
    // A PanelBase already has a layout, which the tile takes over; any other control has its outer
    // widget placed in a new vertical box and allowed to grow.
    if (content->inherits("PanelBase")) {
        layout = static_cast<PanelBase *>(content)->layout();
    } else {
        layout = new QVBoxLayout;
        if (QWidget *widget = content->outerWidget()) {
            widget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
            layout->addWidget(widget);
        }
    }
    if (!layout)
        return;
    // The tile's size comes from its spans, never from what it shows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setSpacing(m_spacing);
    layout->setContentsMargins(m_padding, m_padding, m_padding, m_padding);
    m_tileWidget->setLayout(layout);
    watchLayout(layout);
}

bool MetroPanelItem::initializeChildren(Control *control)
{
    IControlContainer *container = asControlContainer(control);
    if (!container)
        return false;
    // The loop walks a copy, so initializing a child that changes the container's list cannot
    // disturb the iteration.
    const ControlCollection children = *container->controls();
    for (Control *child : children) {
        if (!child)
            continue;
        child->ensureInitialized();
        // The contains check lists each control once and connects only one destroyed handler for
        // it, even when initialize runs again.
        if (!m_controls.contains(child)) {
            m_controls.append(child);
            connect(child, &QObject::destroyed, this, [this, child] { m_controls.removeAll(child); });
        }
        initializeChildren(child);
    }
    return true;
}

void MetroPanelItem::watchLayout(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            widget->installEventFilter(this);
        else if (QLayout *inner = item->layout())
            watchLayout(inner);
    }
}

QScriptValue MetroPanelItem::getControl(const QString &name, bool isNullReturn)
{
    if (Control *found = findControlByName(&m_controls, name))
        return found->scriptValue();
    // The missing control's name replaces the %0 marker in the error message.
    if (!isNullReturn)
        throwScriptError(QString::fromUtf8("找不到控件 %0").replace(QLatin1String("%0"), name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue MetroPanelItem::getControl(const QString &name)
{
    return getControl(name, false);
}

QScriptValue MetroPanelItem::showPanel()
{
    // The panel is rebuilt when nothing has been built yet, or when the panel or its widget was
    // deleted and its QPointer now reads null.
    if (!m_slotPanelBuilt || !m_slotPanel || !m_slotPanelWidget) {
        m_slotPanelWidget = new QWidget;
        m_slotPanel = createVPanel();
        m_slotPanel->setEngine(engine());
        m_slotPanel->ensureInitialized();
        m_slotPanelWidget->setParent(m_tileWidget);
        m_slotPanelWidget->setLayout(m_slotPanel->layout());
        m_slotPanelWidget->setProperty("slotPanel", true);
        m_slotPanelBuilt = true;
    } else {
        // The widget is sized to its size hint first, because placeSlotPanel uses its width.
        m_slotPanelWidget->resize(m_slotPanelWidget->sizeHint());
        placeSlotPanel();
        m_slotPanelWidget->show();
    }
    return m_slotPanel->scriptValue();
}

void MetroPanelItem::placeSlotPanel()
{
    // The panel is pinned to the top-right corner: a tile 200 wide with a panel 60 wide puts the
    // panel at (140, 0).
    m_slotPanelWidget->move(m_tileWidget->width() - m_slotPanelWidget->width(), 0);
}

void MetroPanelItem::hidePanel()
{
    if (m_slotPanelWidget)
        m_slotPanelWidget->hide();
}

void MetroPanelItem::changeSize(int rowSpan, int columnSpan)
{
    // When the spans are unchanged, no signal is sent. Otherwise only the request is signaled and
    // the spans here stay as they are, to be applied by whoever handles sizeChange.
    if (rowSpan == m_rowSpan && columnSpan == m_columnSpan)
        return;
    emit sizeChange(rowSpan, columnSpan);
}

bool MetroPanelItem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A new press clears any mark left by an earlier drag, so that mark cannot swallow this
        // click.
        m_dragEnded = false;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The signal fires for every release on any watched widget and for any button, before the
        // click checks.
        emit mouseButtonRelease();
        if (watched != m_tileWidget || mouse->button() != Qt::LeftButton)
            return false;
        // A release that dropped the dragged tile is no click on it.
        if (m_dragEnded) {
            m_dragEnded = false;
            return false;
        }
        // The check uses parent coordinates, the same ones geometry() uses. For a tile at (50, 20)
        // that is 100 by 80, a release at local (120, 10) maps to (170, 30), which is outside x 50
        // to 149, so it is no click.
        if (!m_tileWidget->geometry().contains(m_tileWidget->mapToParent(mouse->pos())))
            return false;
        handleMouseClick();
        // Returning true consumes the release that counted as a click.
        return true;
    }
    // This keeps the slot panel in the top-right corner when the tile widget is resized.
    if (m_slotPanelBuilt && m_slotPanelWidget && watched == m_tileWidget && event->type() == QEvent::Resize)
        placeSlotPanel();
    return Widget::eventFilter(watched, event);
}
