/*
 * Turns the inherited label into a hover link. The caption is kept as given and shown escaped. On
 * mouse enter it is swapped for linkHtml, and on leave it goes back. Return and Enter on the label
 * run the click logic first, then pass to Label's filter and on to the EnterPress handling in
 * EditBase.
 */
#include "controls/linkbutton.h"

#include <QKeyEvent>
#include <QLabel>

LinkButton::LinkButton()
{
    // Rich text, so the escaped caption and the line breaks from showText render.
    label()->setTextFormat(Qt::RichText);
    label()->setFocusPolicy(Qt::NoFocus);
    label()->adjustSize();
}

LinkButton::~LinkButton() = default;

void LinkButton::set_Value(const QVariant &value)
{
    set_Text(value.toString());
}

void LinkButton::set_Text(const QString &text)
{
    setStoredText(text);
    // The caption is text, never markup: data shown in a link cell cannot add tags or links.
    showText(text.toHtmlEscaped());
    refit();
}

QString LinkButton::linkHtml()
{
    // No Url gives an anchor with no address; an address is quoted and escaped, so a&b becomes
    // a&amp;b.
    const QString href = m_url.isEmpty() ? QString() : QStringLiteral("=\"%1\"").arg(m_url.toHtmlEscaped());
    // One multi-argument arg(): a "%2" inside the address is not expanded again.
    return QStringLiteral("<a href%1><font color = %2>%3</font></a>")
        .arg(href, m_linkColor.toHtmlEscaped(), get_Text().toHtmlEscaped());
}

void LinkButton::showText(const QString &html)
{
    QString lines = html;
    // Escaping leaves line feeds alone, so they become line breaks only here.
    lines.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    label()->setText(lines);
}

bool LinkButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label()) {
        switch (event->type()) {
        case QEvent::Enter:
            showText(linkHtml());
            break;
        case QEvent::Leave:
            showText(get_Text().toHtmlEscaped());
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                handleMouseClick();
            break;
        }
        default:
            break;
        }
    }
    return Label::eventFilter(watched, event);
}
