/*
 * Shows an HPanel's controls inside a QScrollArea: the panel keeps the collection, and at
 * initialize its layout is set on the scroll area's content widget. The vertical bar is a
 * ScrollBarEx; each bar's value change is re-sent as onScroll with the other axis 0.
 */
#include "containers/scrollviewer.h"

#include "containers/hpanel.h"
#include "containers/panelbase.h"
#include "containers/scrollbarex.h"
#include "ui/formsurface.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

ScrollViewer::ScrollViewer()
    : m_scrollArea(new QScrollArea)
{
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setProperty("scrollArea", true);
    m_vBar = new ScrollBarEx(Qt::Vertical, m_scrollArea);
    m_scrollArea->setVerticalScrollBar(m_vBar);
    m_hBar = m_scrollArea->horizontalScrollBar();
    m_content = new QWidget(m_scrollArea);
    m_content->setProperty("scrollArea", true);
    // The content widget is sized with the area, so a bar shows only when the layout needs more
    // room than the viewport.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_content);
    m_panel = new HPanel;
    setWidget(m_scrollArea);
    connect(m_vBar, &QScrollBar::valueChanged, this, &ScrollViewer::raiseVBarChange);
    connect(m_hBar, &QScrollBar::valueChanged, this, &ScrollViewer::raiseHBarChange);
}

ControlCollection *ScrollViewer::controls()
{
    return m_panel->controls();
}

void ScrollViewer::initialize()
{
    const QString name = get_Name();
    m_content->setObjectName(name);
    m_scrollArea->setObjectName(name + QLatin1String("_ScrollViewer"));
    m_hBar->setObjectName(name + QLatin1String("_HScrollBar"));
    m_vBar->setObjectName(name + QLatin1String("_VScrollBar"));
    m_panel->ensureInitialized();
    // With no layout the content stays empty; otherwise its margins and spacing are zeroed before
    // it goes onto the content widget.
    if (QLayout *layout = m_panel->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_content->setLayout(layout);
    }
}

void ScrollViewer::addControl(Control *control)
{
    if (!control || refuseNestingInItself(this, control))
        return;
    m_panel->addControl(control);
    // Before initialize the control is only collected; after, it is initialized at once and
    // registered with the owner when that owner is a form surface.
    if (!isInitialized())
        return;
    control->ensureInitialized();
    if (auto *form = owner() ? qobject_cast<IFormSurface *>(owner()) : nullptr)
        form->registerAddedControl(control);
}

void ScrollViewer::clear()
{
    // The form drops the controls while the panel still lists them.
    if (auto *form = owner() ? qobject_cast<IFormSurface *>(owner()) : nullptr)
        form->unregisterControls(m_panel->controls());
    m_panel->clear();
}

void ScrollViewer::scrollTo(int dx, int dy)
{
    // Each bar whose value changes raises its own onScroll, so one call can raise two.
    m_vBar->setValue(dy);
    m_hBar->setValue(dx);
}

void ScrollViewer::set_IsHideScrollBar(bool value)
{
    m_hideScrollBar = value;
    // Both directions apply: a bar hidden once shows again when the flag
    // goes back to false.
    const Qt::ScrollBarPolicy policy = value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    m_scrollArea->setVerticalScrollBarPolicy(policy);
    m_scrollArea->setHorizontalScrollBarPolicy(policy);
}

void ScrollViewer::raiseVBarChange(int value)
{
    emit onScroll(0, value);
}

void ScrollViewer::raiseHBarChange(int value)
{
    emit onScroll(value, 0);
}

VESK_SCRIPT_EVENT(ScrollViewer, OnScroll, onScroll(int, int))
