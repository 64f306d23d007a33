/*
 * Gathers the layout-backed base for panels and helpers shared by containers: finding a control by
 * name through nested containers, refusing to add a panel into itself or one of its descendants,
 * and giving a form's toolbar layout fixed spacing. PanelBase wraps a QLayout, and its spacing and
 * margin properties read and write that layout. Nesting is detected by walking a control's
 * children and also its widgets, so containers that hold widgets without listing them as controls
 * are still caught.
 */
#include "containers/panelbase.h"

#include "ui/formsurface.h"

#include <QGridLayout>
#include <QLayout>
#include <QSet>
#include <QVector>
#include <QWidget>

namespace {

// Where a control sits among the widgets: its own widget, or for a panel the
// widget its layout is placed in.
QWidget *placeOf(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    if (!widget)
        return nullptr;
    if (QWidget *outer = widget->outerWidget())
        return outer;
    auto *layout = qobject_cast<QLayout *>(widget->wrappedObject());
    return layout ? layout->parentWidget() : nullptr;
}

// Whether the container lies in the control's subtree: listed in it, or
// inside one of its widgets without being listed, as a table holds the
// widgets of its items. Walks with a list of its own rather than by
// recursion, and visits a control held by several containers once.
bool holdsSomewhere(Control *root, Control *container)
{
    QWidget *place = placeOf(container);
    QVector<Control *> pending { root };
    QSet<const Control *> seen;
    while (!pending.isEmpty()) {
        Control *control = pending.takeLast();
        if (!control || seen.contains(control))
            continue;
        seen.insert(control);
        if (control == container)
            return true;
        auto *widget = qobject_cast<Widget *>(control);
        QWidget *outer = widget ? widget->outerWidget() : nullptr;
        // A container placed inside a control's widget counts as held even when the control does
        // not list it.
        if (outer && place && (outer == place || outer->isAncestorOf(place)))
            return true;
        IControlContainer *holder = asControlContainer(control);
        if (const ControlCollection *children = holder ? holder->controls() : nullptr)
            pending.append(QVector<Control *>(children->cbegin(), children->cend()));
    }
    return false;
}

} // namespace

PanelBase::PanelBase() = default;

void PanelBase::setLayout(QLayout *layout)
{
    // The layout is both kept here for spacing and margins and wrapped as this control's object.
    m_layout = layout;
    setWidget(layout);
}

int PanelBase::get_Spacing() const
{
    return m_layout ? m_layout->spacing() : 0;
}

void PanelBase::set_Spacing(int value)
{
    if (m_layout)
        m_layout->setSpacing(value);
}

int PanelBase::get_Margin() const
{
    // Without a layout, both getters report 0 and the setters do nothing.
    if (!m_layout)
        return 0;
    const QMargins margins = m_layout->contentsMargins();
    if (margins.left() == margins.top() && margins.top() == margins.right() && margins.right() == margins.bottom())
        return margins.left();
    // -1 means the sides differ: margins 5,5,5,5 read as 5, while 0,0,5,0 read as -1.
    return -1;
}

void PanelBase::set_Margin(int value)
{
    if (m_layout)
        m_layout->setContentsMargins(value, value, value, value);
}

// Depth first: a container's descendants are searched before its later siblings, and the first
// match in that order wins.
Control *findControlByName(const ControlCollection *controls, const QString &name)
{
    if (!controls)
        return nullptr;
    for (Control *control : *controls) {
        if (!control)
            continue;
        if (control->get_Name() == name)
            return control;
        if (IControlContainer *container = asControlContainer(control)) {
            if (Control *found = findControlByName(container->controls(), name))
                return found;
        }
    }
    return nullptr;
}

// Returns true only when the control would end up inside itself; a script error is raised in that
// case and the caller must not add it.
bool refuseNestingInItself(Control *container, Control *control)
{
    if (!container || !control)
        return false;
    if (!holdsSomewhere(control, container))
        return false;
    container->throwScriptError(
        QString::fromUtf8("不能把面板 %0 加入它自己或它的子面板").replace(QLatin1String("%0"), control->get_Name()));
    return true;
}

bool applyToolBarFormSpacing(Control *control)
{
    // Only controls whose meta-object is or inherits ToolBar and whose owner is a form are
    // changed.
    if (!control || !control->qt_metacast("ToolBar"))
        return false;
    IFormSurface *form = control->owner() ? qobject_cast<IFormSurface *>(control->owner()) : nullptr;
    if (!form)
        return false;
    if (QLayout *main = form->mainPanelLayout()) {
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(0);
        for (int i = 0; i < main->count(); ++i) {
            if (QLayout *inner = main->itemAt(i)->layout()) {
                // Every layout nested directly in the form's main layout gets 11-pixel margins
                // except 1 at the bottom, and 11-pixel spacing.
                inner->setContentsMargins(11, 11, 11, 1);
                inner->setSpacing(11);
            }
        }
    }
    // True even when the form has no main layout, since the control did qualify.
    return true;
}

// Returns a grid with no parent; the caller must give it a widget or delete it.
QGridLayout *newGridLayout()
{
    return new QGridLayout;
}
