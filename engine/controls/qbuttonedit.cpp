/*
 * A QLineEdit with a flat child QPushButton, whose clicked signal is passed on as editButtonClick.
 * The button's size, place and look are set each time the edit is shown, from its size at that
 * moment. A right text margin keeps the typed text clear of the button.
 */
#include "controls/qbuttonedit.h"

#include "core/resourceloader.h"

#include <QIcon>
#include <QPushButton>

QButtonEdit::QButtonEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_button(new QPushButton(this))
{
    m_button->setFlat(true);
    // The focus stays in the text while the button is clicked.
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QPushButton::clicked, this, &QButtonEdit::editButtonClick);
}

void QButtonEdit::setButtonIcon(const QIcon &icon)
{
    m_button->setIcon(icon);
}

void QButtonEdit::setButtonIconPath(const QString &path)
{
    if (const std::unique_ptr<QIcon> icon = ResourceLoader::loadIcon(path))
        m_button->setIcon(*icon);
}

void QButtonEdit::setButtonEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

void QButtonEdit::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    m_button->setFixedSize(20, height() - 2);
    m_button->move(width() - 21, 1);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton{border:0px solid rgba(250,250,250,0);border-radius:0px;background-color:rgba(255, 255, 255, 0);} "
        "QPushButton:hover{background-color:#91d7fc;}"));
    setTextMargins(0, 0, m_button->width() - 3, 0);
}
