#include "controls/togglebutton.h"

#include "core/resourceloader.h"

#include <QAbstractButton>
#include <QIcon>
#include <QRadioButton>

namespace {
// Writes by scripts and forms are not the user's changes. A write can also
// uncheck the other radio buttons of a group, so the guard is not per control.
int scriptWrites = 0;
}

ToggleButton::ToggleButton() = default;

ToggleButton::~ToggleButton() = default;

void ToggleButton::setButton(QAbstractButton *button)
{
    m_button = button;
    setWidget(button);
    set_CursorType(1);
    connect(button, SIGNAL(toggled(bool)), this, SLOT(raiseChange()));
}

void ToggleButton::set_Value(const QVariant &value)
{
    set_IsChecked(value.toBool());
}

QVariant ToggleButton::get_Value()
{
    return QVariant(get_IsChecked());
}

bool ToggleButton::get_IsChecked() const
{
    return m_button && m_button->isChecked();
}

void ToggleButton::set_IsChecked(bool value)
{
    if (!m_button)
        return;
    const bool radio = qobject_cast<QRadioButton *>(m_button) != nullptr;
    ++scriptWrites;
    // An exclusive group never lets its checked button be cleared.
    if (radio)
        m_button->setAutoExclusive(value);
    m_button->setChecked(value);
    if (radio)
        m_button->setAutoExclusive(true);
    --scriptWrites;
}

QString ToggleButton::get_Text() const
{
    return m_button ? m_button->text() : QString();
}

void ToggleButton::set_Text(const QString &value)
{
    if (m_button)
        m_button->setText(value);
}

void ToggleButton::set_Icon(const QString &value)
{
    m_icon = value;
    if (!m_button)
        return;
    if (const std::unique_ptr<QIcon> icon = ResourceLoader::loadIcon(value))
        m_button->setIcon(*icon);
}

VESK_SCRIPT_EVENT(ToggleButton, Change, OnChange(QScriptValue))

void ToggleButton::raiseChange()
{
    if (scriptWrites > 0)
        return;
    emit OnChange(scriptValue());
    raiseFormChange();
}
