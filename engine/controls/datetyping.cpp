#include "controls/datetyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.');
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Keys after which the digits of the part no longer say its value.
bool altersSection(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

DateTyping::DateTyping(QDateTimeEdit *edit)
    : QObject(edit)
    , m_edit(edit)
{
}

void DateTyping::watch()
{
    m_edit->installEventFilter(this);
}

bool DateTyping::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            finish();
            return false;
        }
        return keyPress(key);
    }
    if (event->type() == QEvent::FocusOut)
        finish();
    return false;
}

QLineEdit *DateTyping::lineEdit() const
{
    return m_edit->findChild<QLineEdit *>();
}

bool DateTyping::isBlank() const
{
    return !m_edit->specialValueText().isEmpty() && m_edit->date() == m_edit->minimumDate();
}

bool DateTyping::isNumericFormat() const
{
    // Month and weekday names are typed as letters; Qt's own matching takes them.
    const QString format = m_edit->displayFormat();
    return !format.contains(QLatin1String("MMM")) && !format.contains(QLatin1String("ddd"));
}

void DateTyping::begin()
{
    if (!m_entering) {
        m_entering = true;
        m_invalid = false;
        m_text.clear();
        m_before = isBlank() ? QDate() : m_edit->date();
    }
    m_sections = QVector<SectionTyping>(m_edit->sectionCount());
}

DateTyping::SectionTyping *DateTyping::typingAt(int section)
{
    return section >= 0 && section < m_sections.size() ? &m_sections[section] : nullptr;
}

bool DateTyping::keyPress(QKeyEvent *event)
{
    if (m_edit->isReadOnly() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const int current = m_edit->currentSectionIndex();
    if (altersSection(event)) {
        if (!m_entering)
            begin();
        if (SectionTyping *piece = typingAt(current)) {
            piece->whole = false;
            piece->touched = true;
        }
        return false;
    }
    const QString text = event->text();
    if (text.size() != 1 || !text.at(0).isPrint())
        return false;
    const QChar c = text.at(0);
    const bool digit = isAsciiDigit(c);
    const bool separator = isSeparator(c);
    if (!digit && !separator && !isNumericFormat())
        return false;

    QLineEdit *line = lineEdit();
    const bool blank = isBlank();
    const bool allSelected = line && line->hasSelectedText() && line->selectedText() == line->text();
    if (!digit && !separator) {
        // No part of a date: the text typed is no date any more.
        if (!m_entering)
            begin();
        m_invalid = true;
        m_text.append(c);
        return true;
    }
    if (separator) {
        if (blank || allSelected)
            return true;
        // Right after a part filled up the edit has moved on by itself.
        const SectionTyping *piece = m_entering ? typingAt(current) : nullptr;
        const bool typedHere = piece && !piece->digits.isEmpty();
        if ((typedHere || !m_entering) && current + 1 < m_edit->sectionCount())
            m_edit->setSelectedSection(m_edit->sectionAt(current + 1));
        if (m_entering)
            m_text.append(c);
        return true;
    }

    // A digit: over the whole text, or into a blank edit, typing starts
    // again at the first part, on today's date when there was none.
    if (blank || allSelected) {
        const bool wasEntering = m_entering;
        begin();
        if (!wasEntering || allSelected)
            m_text.clear();
        if (blank)
            m_edit->setDate(QDate::currentDate());
        m_edit->setSelectedSection(m_edit->sectionAt(0));
    } else if (!m_entering) {
        begin();
    }
    const int section = m_edit->currentSectionIndex();
    if (SectionTyping *piece = typingAt(section)) {
        const QString selected = line ? line->selectedText() : QString();
        const bool partSelected = !selected.isEmpty() && selected == m_edit->sectionText(m_edit->sectionAt(section));
        if (!partSelected && !piece->touched) {
            // The first digit in a part replaces it, wherever the cursor
            // stands in it: put into a full part it would be refused.
            m_edit->setSelectedSection(m_edit->sectionAt(section));
        }
        if (partSelected || !piece->touched) {
            piece->digits.clear();
            piece->whole = true;
            piece->touched = true;
        }
        piece->digits.append(c);
    }
    m_text.append(c);
    return false;
}

bool DateTyping::readsAsTyped(const QDate &date) const
{
    if (m_invalid || !date.isValid())
        return false;
    for (int i = 0; i < m_sections.size(); ++i) {
        const SectionTyping &piece = m_sections.at(i);
        if (!piece.whole || piece.digits.isEmpty())
            continue;
        bool number = false;
        const int typed = piece.digits.toInt(&number);
        switch (m_edit->sectionAt(i)) {
        case QDateTimeEdit::YearSection:
            if (!number || (date.year() != typed && (piece.digits.size() > 2 || date.year() % 100 != typed)))
                return false;
            break;
        case QDateTimeEdit::MonthSection:
            if (!number || date.month() != typed)
                return false;
            break;
        case QDateTimeEdit::DaySection:
            if (!number || date.day() != typed)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool DateTyping::finish()
{
    if (!m_entering)
        return true;
    m_entering = false;
    // A part left half typed ("1" for January) is read as Qt reads it on leaving.
    m_edit->interpretText();
    if (readsAsTyped(m_edit->date()))
        return true;
    const QString typed = m_text;
    m_edit->setDate(m_before.isValid() ? m_before : m_edit->minimumDate());
    emit rejected(typed);
    return false;
}

QString DateTyping::refusal() const
{
    if (!m_entering)
        return QString();
    // Only a text the edit reads whole has already become its date; a part
    // still half typed is no date yet.
    const QLineEdit *line = lineEdit();
    QString text = line ? line->text() : QString();
    int position = line ? line->cursorPosition() : 0;
    const QAbstractSpinBox *spinBox = m_edit;
    if (spinBox->validate(text, position) == QValidator::Acceptable && readsAsTyped(m_edit->date()))
        return QString();
    return QString::fromUtf8("“%1”不是日期，请按 %2 输入").arg(m_text, m_edit->displayFormat());
}

void DateTyping::cancel()
{
    m_entering = false;
}
