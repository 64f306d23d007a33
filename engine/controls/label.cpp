/*
 * Wraps a QLabel and keeps the text it was given apart from what the label renders. After every
 * change that can alter its size, the label is refitted. Values from data go in as plain text,
 * while set_Text lets Qt detect rich text. Every font change goes through applyFont, so it refits
 * too. Refitting waits for initialize, which fits once.
 */
#include "controls/label.h"

#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>

namespace {

const int kStretch = 40;

} // namespace

QLabel *newLabel()
{
    return new QLabel;
}

Label::Label()
    : m_label(newLabel())
{
    // Read by the form: a press on a label that takes no drags does not move the window.
    m_label->setProperty("AcceptDrag", false);
    // Links in rich text given to set_Text open externally; set_Value's plain text shows none.
    m_label->setOpenExternalLinks(true);
    setWidget(m_label);
}

Label::~Label() = default;

void Label::initialize()
{
    fit();
}

void Label::fit()
{
    if (get_HAlign() == kStretch)
        return;
    if (m_fixedWidth)
        set_Width(get_Width());
    else
        m_label->adjustSize();
}

void Label::refit()
{
    // Before initialize, changes only update the label, and the fit in initialize covers them all
    // at once.
    if (isInitialized())
        fit();
}

void Label::set_Value(const QVariant &value)
{
    // Values come from data: shown as plain text, so a record can carry
    // neither markup nor a link that the label would open.
    m_text = value.toString();
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(m_text);
    refit();
}

QVariant Label::get_Value()
{
    return get_Text();
}

QString Label::get_Text()
{
    return m_text;
}

void Label::set_Text(const QString &text)
{
    m_text = text;
    // AutoText renders the text as rich text when Qt judges it to be markup.
    m_label->setTextFormat(Qt::AutoText);
    m_label->setText(text);
    refit();
}

int Label::get_FontSize() const
{
    const QFont font = m_label->font();
    // A font set in points has pixelSize -1, so QFontInfo works out its size in pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize();
}

void Label::set_FontSize(int value)
{
    // Zero or negative sizes are ignored and the current font stays.
    if (value <= 0)
        return;
    QFont font = m_label->font();
    font.setPixelSize(value);
    applyFont(font);
}

void Label::set_TextAlign(int value)
{
    m_textAlign = value;
    Qt::Alignment alignment;
    switch (value) {
    // 20 centres, 30 aligns right, 40 justifies; any other value, 0 included, aligns left. All but
    // justify are vertically centred.
    case 20:
        alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        break;
    case 30:
        alignment = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case 40:
        alignment = Qt::AlignJustify;
        break;
    default:
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    }
    m_label->setAlignment(alignment);
}

void Label::set_FixedWidth(bool value)
{
    m_fixedWidth = value;
    refit();
}

bool Label::get_BoldFont() const
{
    // Any weight above Normal, DemiBold too, reads as bold; the setter writes only Bold or Normal.
    return m_label->font().weight() > QFont::Normal;
}

void Label::set_BoldFont(bool value)
{
    QFont font = m_label->font();
    font.setWeight(value ? QFont::Bold : QFont::Normal);
    applyFont(font);
}

bool Label::get_UnderlineFont() const
{
    return m_label->font().underline();
}

void Label::set_UnderlineFont(bool value)
{
    QFont font = m_label->font();
    font.setUnderline(value);
    applyFont(font);
}

bool Label::get_WordWrap() const
{
    return m_label->wordWrap();
}

void Label::set_WordWrap(bool value)
{
    m_label->setWordWrap(value);
    refit();
}

void Label::set_AcceptDrag(bool value)
{
    m_acceptDrag = value;
    // Mirrored on the QLabel, where the form reads it on a press.
    m_label->setProperty("AcceptDrag", value);
}

QString Label::get_Family() const
{
    return m_label->font().family();
}

void Label::set_Family(const QString &value)
{
    QFont font = m_label->font();
    font.setFamily(value);
    applyFont(font);
}

void Label::applyFont(const QFont &font)
{
    m_label->setFont(font);
    refit();
}

bool Label::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonPress) {
        // Emitted on every press, before deciding whether to swallow it.
        emit mousebuttonpress();
        // Swallowed: neither the label, OnMousePress nor the window's drag sees it.
        if (!m_acceptDrag)
            return true;
    }
    return EditBase::eventFilter(watched, event);
}
