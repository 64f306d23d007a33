/*
 * Wraps a QAction as a control: text, enabled and checked state and the shortcut are passed to the
 * action, and its triggered signal runs the control's click handling. The action sits behind a
 * guarded pointer, so each call on it first checks that it is still alive, and reads fall back to
 * an empty or false result.
 */
#include "controls/action.h"

#include <QAction>
#include <QKeySequence>

Action::Action()
    : m_action(new QAction(nullptr))
{
    setWidget(m_action);
    connect(m_action, SIGNAL(triggered()), this, SLOT(onTriggered()));
}

Action::~Action()
{
    // A menu that adopted the control deletes it, not the action: the action
    // would be left over for good.
    if (m_action && m_action != parent())
        delete m_action.data();
}

QString Action::get_Text() const
{
    return m_action ? m_action->text() : QString();
}

void Action::set_Text(const QString &value)
{
    if (m_action)
        m_action->setText(value);
}

bool Action::get_IsEnabled() const
{
    return m_action && m_action->isEnabled();
}

void Action::set_IsEnabled(bool value)
{
    Widget::set_IsEnabled(value);
    if (m_action)
        m_action->setEnabled(value);
}

bool Action::get_Checked() const
{
    return m_action && m_action->isChecked();
}

void Action::set_Checked(bool value)
{
    if (!m_action)
        return;
    // setChecked has no effect on an action that is not checkable.
    m_action->setCheckable(true);
    m_action->setChecked(value);
}

void Action::set_ShortCut(const QString &value)
{
    m_shortCut = value;
    if (m_action)
        m_action->setShortcut(QKeySequence(value, QKeySequence::PortableText));
}

void Action::onTriggered()
{
    handleMouseClick();
}
