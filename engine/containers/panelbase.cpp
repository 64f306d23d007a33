#include "containers/panelbase.h"

#include <QGridLayout>
#include <QLayout>

PanelBase::PanelBase() = default;

void PanelBase::setLayout(QLayout *layout)
{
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
    if (!m_layout)
        return 0;
    const QMargins margins = m_layout->contentsMargins();
    if (margins.left() == margins.top() && margins.top() == margins.right() && margins.right() == margins.bottom())
        return margins.left();
    return -1;
}

void PanelBase::set_Margin(int value)
{
    if (m_layout)
        m_layout->setContentsMargins(value, value, value, value);
}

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

bool applyToolBarFormSpacing(Control *control)
{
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
                inner->setContentsMargins(11, 11, 11, 1);
                inner->setSpacing(11);
            }
        }
    }
    return true;
}

QGridLayout *newGridLayout()
{
    return new QGridLayout;
}
