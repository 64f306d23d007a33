/*
 * Builds a flow cell as a frame widget with a zero-margin vertical layout that, once initialized,
 * holds an inner HPanel's layout. The HPanel keeps the controls, so the control list, adding,
 * looking up and clearing all forward to it. Spacing and Padding act on the frame's layout, not on
 * the HPanel.
 */
#include "containers/flowitem.h"

#include "containers/hpanel.h"
#include "containers/panelbase.h"

#include <QBoxLayout>

FlowItem::FlowItem()
    : m_frame(new QWidget)
    , m_frameLayout(new QVBoxLayout)
    , m_panel(new HPanel)
{
    m_frameLayout->setContentsMargins(0, 0, 0, 0);
    m_frame->setLayout(m_frameLayout);
    setWidget(m_frame);
}

ControlCollection *FlowItem::controls()
{
    return m_panel->controls();
}

void FlowItem::initialize()
{
    // The inner panel is initialized before its layout is taken into the frame, at stretch 0.
    m_panel->ensureInitialized();
    m_frameLayout->addLayout(m_panel->layout(), 0);
}

int FlowItem::get_Spacing() const
{
    return m_frameLayout->spacing();
}

void FlowItem::set_Spacing(int value)
{
    m_frameLayout->setSpacing(value);
}

int FlowItem::get_Padding() const
{
    return m_frameLayout->margin();
}

void FlowItem::set_Padding(int value)
{
    m_frameLayout->setContentsMargins(value, value, value, value);
}

void FlowItem::addControl(Control *control)
{
    // Null controls and controls refused by refuseNestingInItself are dropped without notice.
    if (!control || refuseNestingInItself(this, control))
        return;
    m_panel->addControl(control);
    // Controls added before this item is initialized are not initialized here.
    if (isInitialized())
        control->ensureInitialized();
}

QScriptValue FlowItem::getControl(const QString &name, bool isNullReturn)
{
    if (Control *found = findControlByName(m_panel->controls(), name))
        return found->scriptValue();
    // With isNullReturn false an unknown name raises a script error; with true it just yields
    // null.
    if (!isNullReturn)
        throwScriptError(QString::fromUtf8("找不到控件 %0").replace(QLatin1String("%0"), name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue FlowItem::getControl(const QString &name)
{
    // The one-argument form raises a script error for an unknown name.
    return getControl(name, false);
}

void FlowItem::clear()
{
    m_panel->clear();
}
