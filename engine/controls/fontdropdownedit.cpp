#include "controls/fontdropdownedit.h"

#include "controls/listpopupstyle.h"

#include <QFontComboBox>

FontDropDownEdit::FontDropDownEdit()
    : m_fontComboBox(new QFontComboBox)
{
    m_fontComboBox->setEditable(false);
    m_fontComboBox->setFixedSize(130, 22);
    m_fontComboBox->setStyle(ListPopupStyle::shared());
    connect(m_fontComboBox, SIGNAL(currentFontChanged(QFont)), this, SLOT(raiseChange(QFont)));
    setEditWidget(m_fontComboBox);
    // The font shown from the start is no change of the user's.
    setCommittedText(get_Text());
}

FontDropDownEdit::~FontDropDownEdit() = default;

void FontDropDownEdit::applyQuietly(const std::function<void()> &change)
{
    disconnect(m_fontComboBox, SIGNAL(currentFontChanged(QFont)), this, SLOT(raiseChange(QFont)));
    change();
    connect(m_fontComboBox, SIGNAL(currentFontChanged(QFont)), this, SLOT(raiseChange(QFont)));
    setCommittedText(get_Text());
}

QString FontDropDownEdit::get_Text()
{
    return m_fontComboBox->currentText();
}

void FontDropDownEdit::set_Text(const QString &text)
{
    const int index = qMax(0, m_fontComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    applyQuietly([this, index] { m_fontComboBox->setCurrentIndex(index); });
}

// The current font keeps the family that was asked for, which the list may
// show under the name of the font substituted for it: the value is the family
// the user sees.
QVariant FontDropDownEdit::get_Value()
{
    const QString shown = m_fontComboBox->currentText();
    return QVariant(shown.isEmpty() ? m_fontComboBox->currentFont().family() : shown);
}

void FontDropDownEdit::set_Value(const QVariant &value)
{
    QFont font;
    font.fromString(value.toString());
    applyQuietly([this, font] { m_fontComboBox->setCurrentFont(font); });
}

int FontDropDownEdit::get_SelectedIndex() const
{
    return m_fontComboBox->currentIndex();
}

void FontDropDownEdit::set_SelectedIndex(int index)
{
    applyQuietly([this, index] { m_fontComboBox->setCurrentIndex(index); });
}

void FontDropDownEdit::raiseChange(const QFont &)
{
    // The pick is the commit: leaving the chooser afterwards is no second change.
    setCommittedText(get_Text());
    TextEditBase::raiseChange();
}
