#include "controls/button.h"

#include "core/resourceloader.h"
#include "ui/form.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

Button::Button()
    : m_button(new QPushButton)
{
    m_button->setSizePolicy(QSizePolicy());
    // Qt would make the first button of a modal form its default, pressed by
    // Enter from any field; here Enter moves through the fields, and a button
    // is pressed only from itself.
    m_button->setAutoDefault(false);
    setWidget(m_button);
    // Every press the platform knows ends here, once: the mouse, Space, the
    // button's own mnemonic, and the keys the filter below turns into a click.
    connect(m_button, &QAbstractButton::clicked, this, [this] { pushButtonClicked(); });
}

Button::~Button() = default;

void Button::pushButtonClicked()
{
    handleMouseClick();
}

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
    m_button->click();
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
            // Consumed: the push button would otherwise pass it to its window.
            m_button->click();
            return true;
        }
        break;
    }
    case QEvent::Shortcut:
        // The shortcut grabbed for ShortCut is not one the push button knows
        // of; its own (a mnemonic of its text) clicks it by itself.
        if (shortCutId() != 0 && static_cast<QShortcutEvent *>(event)->shortcutId() == shortCutId())
            m_button->click();
        return false;
    case QEvent::MouseButtonRelease:
        // The click itself comes from the push button, which knows whether
        // the release ended a press of its own.
        raiseMouseRelease(static_cast<QMouseEvent *>(event));
        return false;
    default:
        break;
    }
    return Widget::eventFilter(watched, event);
}
