#include "controls/button.h"

#include "core/resourceloader.h"
#include "ui/form.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>

Button::Button()
    : m_button(new QPushButton)
{
    m_button->setSizePolicy(QSizePolicy());
    setWidget(m_button);
}

Button::~Button() = default;

void Button::initialize()
{
    if (!m_cancel)
        return;
    if (auto *form = qobject_cast<Form *>(owner()))
        form->setKeyWidget(Qt::Key_Escape, this);
}

void Button::handleFormKey(int key)
{
    if (key != Qt::Key_Escape)
        return;
    m_button->setFocus(Qt::OtherFocusReason);
    handleMouseClick();
}

QString Button::get_Text() const
{
    return m_button->text();
}

void Button::set_Text(const QString &value)
{
    m_button->setText(value);
}

void Button::set_Icon(const QString &value)
{
    m_icon = value;
    if (const std::unique_ptr<QIcon> icon = ResourceLoader::loadIcon(value))
        m_button->setIcon(*icon);
}

void Button::setButtonEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

bool Button::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            handleMouseClick();
            return true;
        }
        break;
    }
    case QEvent::Shortcut:
        // Not consumed: the push button still runs its own shortcut handling.
        handleMouseClick();
        return false;
    default:
        break;
    }
    return Widget::eventFilter(watched, event);
}
