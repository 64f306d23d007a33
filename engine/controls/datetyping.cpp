#include "controls/datetyping.h"

#include <QClipboard>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QValidator>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A full-width digit reads as its ASCII digit; anything else is left as it is.
QChar narrowDigit(QChar c)
{
    if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
        return QChar(u'0' + (c.unicode() - 0xFF10));
    return c;
}

// Separators taken in any format, in both widths, beside the format's own literal text.
const char16_t kSeparators[] = u"-/.: \uFF0D\uFF0F\uFF0E\uFF1A\u3000";

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Keys after which the digits of the part no longer say its value.
bool altersSection(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Hands a key to the edit's own typing, past every event filter (the
// control's filters have seen the key the user pressed already).
struct EditKeys : QDateTimeEdit
{
    static void press(QDateTimeEdit *edit, QKeyEvent *event)
    {
        const auto keyPress = &EditKeys::keyPressEvent;
        (edit->*keyPress)(event);
    }
};

// Past the edit's own walk through its parts: the keyboard goes on to the
// widget after it, or back to the one before, as from any other field.
struct EditFocus : QDateTimeEdit
{
    static bool leave(QDateTimeEdit *edit, bool forward)
    {
        return static_cast<EditFocus *>(edit)->QAbstractSpinBox::focusNextPrevChild(forward);
    }
};

bool isTab(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isBacktab(const QKeyEvent *key)
{
    return isTab(key) && (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
}

// The most digits a part takes, and the highest value any date gives it.
int widestPart(QChar kind, int width)
{
    if (kind == QLatin1Char('y'))
        return width == 2 ? 2 : 4;
    return kind == QLatin1Char('z') ? 3 : 2;
}

int highestValue(QChar kind)
{
    switch (kind.unicode()) {
    case 'y':
        return 9999;
    case 'M':
        return 12;
    case 'd':
        return 31;
    case 'H':
        return 23;
    case 'h':
        return 12;
    case 'z':
        return 999;
    default:
        return 59;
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

void DateTyping::countDaysInUtc(QDateTimeEdit *edit)
{
    const QDate date = edit->date();
    const QDate lowest = edit->minimumDate();
    const QDate highest = edit->maximumDate();
    edit->setTimeSpec(Qt::UTC);
    // The range and the date as the edit had them, not their instants.
    edit->setDateTimeRange(
        QDateTime(lowest, QTime(0, 0), Qt::UTC), QDateTime(highest, QTime(23, 59, 59, 999), Qt::UTC));
    edit->setDateTime(QDateTime(date, QTime(0, 0), Qt::UTC));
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
        // A cell's Shift+Tab leaves it backwards, as its Tab leaves it
        // forwards, whichever part the cursor is in (the edit walked back
        // through its parts and kept the keyboard).
        if (isBacktab(key)) {
            EditFocus::leave(m_edit, false);
            return true;
        }
        return keyPress(key);
    }
    if (event->type() == QEvent::InputMethod)
        return inputMethod(static_cast<QInputMethodEvent *>(event));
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
    return !m_edit->specialValueText().isEmpty() && m_edit->dateTime() == m_edit->minimumDateTime();
}

QVector<DateTyping::FormatPart> DateTyping::formatParts() const
{
    // The format read as Qt reads it: runs of one field letter, text in
    // single quotes, anything else literal. Empty when it is not all digits.
    const QString format = m_edit->displayFormat();
    const QString letters = QStringLiteral("yMdHhmsz");
    QVector<FormatPart> parts;
    int fields = 0;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const int close = format.indexOf(QLatin1Char('\''), i + 1);
            const int end = close < 0 ? format.size() : close;
            parts.append({ QChar(), 0, close == i + 1 ? QStringLiteral("'") : format.mid(i + 1, end - i - 1) });
            i = end + 1;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // Month and weekday names, and a 12-hour clock's AM and PM, are typed as letters.
        if (c == QLatin1Char('a') || c == QLatin1Char('A') || c == QLatin1Char('t')
            || ((c == QLatin1Char('M') || c == QLatin1Char('d')) && run > 2))
            return {};
        if (letters.contains(c)) {
            parts.append({ c, run, QString() });
            ++fields;
        } else {
            parts.append({ QChar(), 0, format.mid(i, run) });
        }
        i += run;
    }
    if (fields != m_edit->sectionCount())
        return {};
    return parts;
}

QVector<QPair<QChar, int>> DateTyping::numericFields() const
{
    QVector<QPair<QChar, int>> fields;
    for (const FormatPart &part : formatParts()) {
        if (!part.kind.isNull())
            fields.append({ part.kind, part.width });
    }
    return fields;
}

QString DateTyping::sectionTyped(int section) const
{
    const SectionTyping *piece = section < m_sections.size() ? &m_sections.at(section) : nullptr;
    if (piece && piece->whole && !piece->digits.isEmpty())
        return piece->digits;
    // A part not typed is the edit's value, not what its text holds at that
    // place: a refused text shown as typed has its parts elsewhere (15-02-03
    // over yyyy-MM-dd), and reading them there took a part away at each
    // further Tab or Enter.
    const QVector<QPair<QChar, int>> fields = numericFields();
    if (section < fields.size())
        return m_edit->dateTime().toString(QString(fields.at(section).second, fields.at(section).first));
    return m_edit->sectionText(m_edit->sectionAt(section));
}

QString DateTyping::typedText() const
{
    if (m_mending)
        return m_mended;
    QString text;
    int section = 0;
    for (const FormatPart &part : formatParts())
        text += part.kind.isNull() ? part.literal : sectionTyped(section++);
    return text;
}

void DateTyping::showTyped()
{
    // The edit took no more of a part than could be a date (a thirtieth of
    // February shows as the third): the user corrects what was typed.
    QLineEdit *line = lineEdit();
    const QString typed = typedText();
    if (!line || !m_entering || line->text() == typed)
        return;
    // Put as it is: the edit's own reading would clamp the part again.
    const QSignalBlocker quiet(line);
    const QPointer<const QValidator> validator = line->validator();
    line->setValidator(nullptr);
    line->setText(typed);
    line->setValidator(validator);
}

bool DateTyping::isSeparator(QChar c) const
{
    if (QStringView(kSeparators).contains(c))
        return true;
    // The format's own literal text (年, 月, 日) is typed between its parts as well.
    const QString format = m_edit->displayFormat();
    return !c.isLetterOrNumber() ? format.contains(c) : (c.unicode() > 0x7f && format.contains(c));
}

void DateTyping::begin()
{
    if (!m_entering) {
        m_entering = true;
        m_before = isBlank() ? QDateTime() : m_edit->dateTime();
    }
    m_sections = QVector<SectionTyping>(m_edit->sectionCount());
    m_open = -1;
}

DateTyping::SectionTyping *DateTyping::typingAt(int section)
{
    return section >= 0 && section < m_sections.size() ? &m_sections[section] : nullptr;
}

QString DateTyping::hint(const QString &typed) const
{
    const QString skipped = skippedTimeHint(typed);
    if (!skipped.isEmpty())
        return skipped;
    const bool withTime = m_edit->displayedSections() & QDateTimeEdit::TimeSections_Mask;
    return (withTime ? QString::fromUtf8("“%1”不是日期和时间，请按 %2 输入")
                     : QString::fromUtf8("“%1”不是日期，请按 %2 输入"))
        .arg(typed, m_edit->displayFormat());
}

bool DateTyping::keyPress(QKeyEvent *event)
{
    // A blank edit has no part to walk: Tab goes on (the edit kept it, and a
    // cashier who skipped the field typed the next one into it).
    if (isTab(event) && isBlank()) {
        EditFocus::leave(m_edit, !isBacktab(event));
        return true;
    }
    if (m_edit->isReadOnly() || numericFields().isEmpty())
        return false;
    if (mend(event))
        return true;
    if (event->matches(QKeySequence::Paste)) {
        // Judged as typed: the edit's own paste would clamp a day that does
        // not exist (29 February 2023 as the 28th) without a word. A copied
        // cell brings its line break along.
        const QClipboard *clipboard = QGuiApplication::clipboard();
        typeText(clipboard ? clipboard->text().trimmed() : QString());
        return true;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int current = m_edit->currentSectionIndex();
    const int open = m_open;
    m_open = -1;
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
    const QChar c = narrowDigit(text.at(0));
    const bool wide = c != text.at(0);
    const bool digit = isAsciiDigit(c);
    if (!digit && !isSeparator(c)) {
        // No part of a date: this key is refused, what was typed stands.
        const bool withTime = m_edit->displayedSections() & QDateTimeEdit::TimeSections_Mask;
        emit refused((withTime ? QString::fromUtf8("日期和时间里不能输入“%1”，请按 %2 输入")
                               : QString::fromUtf8("日期里不能输入“%1”，请按 %2 输入"))
                         .arg(text, m_edit->displayFormat()));
        return true;
    }

    QLineEdit *line = lineEdit();
    const bool blank = isBlank();
    const bool allSelected = line && line->hasSelectedText() && line->selectedText() == line->text();
    if (!digit) {
        if (blank || allSelected)
            return true;
        // Right after a part filled up the edit has moved on by itself.
        const SectionTyping *piece = m_entering ? typingAt(current) : nullptr;
        const bool typedHere = piece && !piece->digits.isEmpty();
        if ((typedHere || !m_entering) && current + 1 < m_edit->sectionCount())
            m_edit->setSelectedSection(m_edit->sectionAt(current + 1));
        return true;
    }

    if (!blank && !allSelected && m_entering && open >= 0 && current == m_movedTo) {
        m_open = open;
        if (continuesOpenPart(c)) {
            // Not shown until the user is done: the edit would take the
            // part only as a date it can show. What is no date is said at
            // once, where all of it was typed.
            m_sections[open].digits.append(c);
            QDateTime value;
            if (dateTyped() && !read(&value))
                emit refused(hint(typedText()));
            return true;
        }
        m_open = -1;
    }
    // A digit: over the whole text, or into a blank edit, typing starts
    // again at the first part, on today's date when there was none.
    if (blank || allSelected) {
        begin();
        if (blank) {
            // Only a place to type into: no script hears of today's date.
            const QSignalBlocker quiet(m_edit);
            m_edit->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0), m_edit->timeSpec()));
        }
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
        m_open = section;
    }
    // Pressed here, to see where the edit stands after it.
    QKeyEvent narrow(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), event->modifiers(), QString(c));
    EditKeys::press(m_edit, wide ? &narrow : event);
    m_movedTo = m_edit->currentSectionIndex();
    // The edit keeps no more of a part than could be a date (the thirtieth
    // of February shows as the third): once the whole date is typed and is
    // none, it shows as typed, with its reason, so that the field, its text
    // and the reason say the same.
    // Only once the part typed into can take no further digit: 2024-05-0 is
    // still on its way to the fifth.
    const QVector<QPair<QChar, int>> fields = numericFields();
    const SectionTyping *typedInto = typingAt(section);
    const bool partDone = typedInto && section < fields.size()
        && (typedInto->digits.size() >= widestPart(fields.at(section).first, fields.at(section).second)
            || (typedInto->digits + QLatin1Char('0')).toInt() > highestValue(fields.at(section).first));
    QDateTime value;
    if (m_entering && partDone && dateTyped() && !read(&value)) {
        showTyped();
        emit refused(hint(typedText()));
    }
    return true;
}

bool DateTyping::mend(QKeyEvent *event)
{
    const int key = event->key();
    const bool removes = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    if (!m_mending && !removes)
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return m_mending && !event->matches(QKeySequence::SelectAll) && !event->matches(QKeySequence::Paste);
    QLineEdit *line = lineEdit();
    if (!line)
        return false;
    if (!m_mending) {
        // A blank edit has nothing to take out.
        if (isBlank())
            return true;
        if (!m_entering)
            begin();
        // What the user sees is what is mended, a refused text as typed,
        // from where the cursor stands.
        if (!refusal().isEmpty()) {
            const int cursor = line->cursorPosition();
            const int start = line->selectionStart();
            const int length = line->selectedText().size();
            showTyped();
            if (start >= 0)
                line->setSelection(start, length);
            else
                line->setCursorPosition(cursor);
        }
        m_mending = true;
        m_open = -1;
        m_mended = line->text();
    }
    if (isTab(event)) {
        // The text holds no parts to walk through any more.
        EditFocus::leave(m_edit, !isBacktab(event));
        return true;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        typeFreely(event);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Stepping a part the text no longer has would show another date.
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1 || !text.at(0).isPrint())
        return false;
    const QChar c = narrowDigit(text.at(0));
    if (isAsciiDigit(c) || isSeparator(c)) {
        // Over the whole text the parts come back: it is typed again from the first.
        if (line->hasSelectedText() && line->selectedText() == line->text()) {
            stopMending();
            return false;
        }
        if (!isAsciiDigit(c) && !line->hasSelectedText())
            padPartBefore(line->cursorPosition());
        const int at = line->cursorPosition();
        if (!isAsciiDigit(c) && !line->hasSelectedText() && at < m_mended.size() && isSeparator(m_mended.at(at))) {
            // Typed over the separator there, as between the parts: on to
            // the next part, whose digits the next ones replace.
            int end = at + 1;
            while (end < m_mended.size() && isAsciiDigit(narrowDigit(m_mended.at(end))))
                ++end;
            const QSignalBlocker quiet(line);
            line->setSelection(at + 1, end - at - 1);
            return true;
        }
        QKeyEvent narrow(QEvent::KeyPress, isAsciiDigit(c) ? Qt::Key_0 + (c.unicode() - u'0') : Qt::Key_unknown,
            Qt::NoModifier, QString(c));
        typeFreely(&narrow);
        return true;
    }
    // Refused with its reason, as in the parts.
    return false;
}

void DateTyping::typeFreely(QKeyEvent *event)
{
    QLineEdit *line = lineEdit();
    // Neither the edit's reading (it puts back its own date) nor its
    // validator (it refuses a part taken out) sees it.
    const QSignalBlocker quiet(line);
    const QPointer<const QValidator> validator = line->validator();
    line->setValidator(nullptr);
    if (line->text() != m_mended)
        line->setText(m_mended);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    QCoreApplication::sendEvent(line, &copy);
    line->setValidator(validator);
    m_mended = line->text();
    line->update();
}

void DateTyping::padPartBefore(int at)
{
    // The part the user leaves shows as the edit shows its parts: 3 as 03.
    int start = at;
    while (start > 0 && isAsciiDigit(narrowDigit(m_mended.at(start - 1))))
        --start;
    if (at - start != 1)
        return;
    int index = 0;
    bool inRun = false;
    for (int i = 0; i < start; ++i) {
        const bool digit = isAsciiDigit(narrowDigit(m_mended.at(i)));
        index += digit && !inRun ? 1 : 0;
        inRun = digit;
    }
    const QVector<QPair<QChar, int>> fields = numericFields();
    if (index >= fields.size() || fields.at(index).second != 2)
        return;
    m_mended.insert(start, QLatin1Char('0'));
    QLineEdit *line = lineEdit();
    const QSignalBlocker quiet(line);
    const QPointer<const QValidator> validator = line->validator();
    line->setValidator(nullptr);
    line->setText(m_mended);
    line->setCursorPosition(at + 1);
    line->setValidator(validator);
}

void DateTyping::stopMending()
{
    if (!m_mending)
        return;
    m_mending = false;
    m_mended.clear();
    // The edit's own text again, with its parts where it looks for them.
    const QSignalBlocker quiet(m_edit);
    m_edit->setDateTime(m_edit->dateTime());
    if (QLineEdit *line = lineEdit())
        line->selectAll();
}

bool DateTyping::mendedParts(QVector<QString> *parts) const
{
    const QVector<QPair<QChar, int>> fields = numericFields();
    QString digits;
    QStringList runs;
    for (const QChar c : m_mended) {
        const QChar narrow = narrowDigit(c);
        if (isAsciiDigit(narrow)) {
            digits += narrow;
        } else if (!digits.isEmpty()) {
            runs << digits;
            digits.clear();
        }
    }
    if (!digits.isEmpty())
        runs << digits;
    // Digits without separators are read by the format's widths (20230220).
    if (runs.size() == 1 && fields.size() > 1) {
        int total = 0;
        for (const auto &field : fields)
            total += widestPart(field.first, field.second);
        if (runs.first().size() == total) {
            const QString all = runs.takeFirst();
            int at = 0;
            for (const auto &field : fields) {
                runs << all.mid(at, widestPart(field.first, field.second));
                at += widestPart(field.first, field.second);
            }
        }
    }
    if (runs.size() != fields.size())
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        if (runs.at(i).size() > widestPart(fields.at(i).first, fields.at(i).second))
            return false;
    }
    *parts = QVector<QString>(runs.begin(), runs.end());
    return true;
}

bool DateTyping::continuesOpenPart(QChar digit) const
{
    const QVector<QPair<QChar, int>> fields = numericFields();
    if (m_open < 0 || m_open >= fields.size() || m_open >= m_sections.size() || m_movedTo != m_open + 1
        || m_movedTo >= m_sections.size())
        return false;
    const SectionTyping &piece = m_sections.at(m_open);
    if (!piece.whole || m_sections.at(m_movedTo).touched)
        return false;
    const QChar kind = fields.at(m_open).first;
    const QString digits = piece.digits + digit;
    return digits.size() <= widestPart(kind, fields.at(m_open).second) && digits.toInt() <= highestValue(kind);
}

bool DateTyping::dateTyped() const
{
    const QVector<QPair<QChar, int>> fields = numericFields();
    int typed = 0;
    for (int i = 0; i < fields.size() && i < m_sections.size(); ++i) {
        const QChar kind = fields.at(i).first;
        if ((kind == QLatin1Char('y') || kind == QLatin1Char('M') || kind == QLatin1Char('d'))
            && (m_sections.at(i).touched || m_sections.at(i).kept))
            ++typed;
    }
    return typed == 3;
}

bool DateTyping::movedOnByItself() const
{
    return m_entering && m_open >= 0 && m_movedTo > m_open && m_edit->currentSectionIndex() == m_movedTo;
}

bool DateTyping::inputMethod(QInputMethodEvent *event)
{
    if (m_edit->isReadOnly() || !event->preeditString().isEmpty() || event->commitString().isEmpty()
        || numericFields().isEmpty())
        return false;
    typeText(event->commitString());
    return true;
}

void DateTyping::typeText(const QString &text)
{
    for (const QChar c : text) {
        const QChar narrow = narrowDigit(c);
        const int key = isAsciiDigit(narrow) ? Qt::Key_0 + (narrow.unicode() - u'0') : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        if (!keyPress(&press))
            EditKeys::press(m_edit, &press);
    }
}

bool DateTyping::readParts(QDate *date, QTime *time) const
{
    const QVector<QPair<QChar, int>> fields = numericFields();
    const QDate shown = m_edit->date();
    const QTime shownTime = m_edit->time();
    int year = shown.year();
    int month = shown.month();
    int day = shown.day();
    int hour = shownTime.hour();
    int minute = shownTime.minute();
    int second = shownTime.second();
    int msec = shownTime.msec();
    // A part the user did not touch keeps what the edit shows, in the time
    // as in the date: 15 typed over the hour of 10:30:45 is 15:30:45. A
    // mended text is all the user's: each part is in it or it is no date.
    QVector<QString> mended;
    if (m_mending && !mendedParts(&mended))
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        const QChar kind = fields.at(i).first;
        const SectionTyping *piece = i < m_sections.size() ? &m_sections.at(i) : nullptr;
        if (!m_mending && (!piece || !(piece->touched || piece->kept)))
            continue;
        const QString digits = m_mending ? mended.at(i) : sectionTyped(i).trimmed();
        bool number = false;
        int n = digits.toInt(&number);
        if (!number || digits.isEmpty())
            return false;
        if (kind == QLatin1Char('y')) {
            // A two-digit year keeps the century of the date it replaces.
            if (fields.at(i).second == 2)
                n += shown.year() - shown.year() % 100;
            year = n;
        } else if (kind == QLatin1Char('M')) {
            month = n;
        } else if (kind == QLatin1Char('d')) {
            day = n;
        } else if (kind == QLatin1Char('H') || kind == QLatin1Char('h')) {
            hour = n;
        } else if (kind == QLatin1Char('m')) {
            minute = n;
        } else if (kind == QLatin1Char('s')) {
            second = n;
        } else if (kind == QLatin1Char('z')) {
            msec = n;
        }
    }
    *date = QDate(year, month, day);
    *time = QTime(hour, minute, second, msec);
    return date->isValid() && time->isValid();
}

bool DateTyping::read(QDateTime *value) const
{
    QDate date;
    QTime time;
    if (!readParts(&date, &time))
        return false;
    // In the edit's own time spec: a date edit counts in UTC, where every
    // day has its midnight.
    const QDateTime typed(date, time, m_edit->timeSpec());
    if (!typed.isValid() || typed.date() != date || typed.time() != time)
        return false;
    if (typed < m_edit->minimumDateTime() || typed > m_edit->maximumDateTime())
        return false;
    *value = typed;
    return true;
}

QString DateTyping::refusal() const
{
    QDateTime value;
    if (!m_entering || read(&value))
        return QString();
    return hint(typedText());
}

bool DateTyping::finish()
{
    if (!m_entering)
        return true;
    m_entering = false;
    QDateTime value;
    const bool read = this->read(&value);
    const QString typed = typedText();
    m_mending = false;
    if (read) {
        // Set even when unchanged: the text shows the date read, not a part
        // the edit had clamped while the month was still open.
        m_edit->setDateTime(value);
        return true;
    }
    m_edit->setDateTime(m_before.isValid() ? m_before : m_edit->minimumDateTime());
    emit refused(hint(typed));
    return false;
}

void DateTyping::resume()
{
    if (!m_entering)
        return;
    for (SectionTyping &piece : m_sections) {
        piece.kept = piece.kept || piece.touched;
        piece.touched = false;
    }
    m_open = -1;
    showTyped();
}

QString DateTyping::skippedTimeHint(const QString &typed) const
{
    QDate date;
    QTime time;
    if (m_edit->timeSpec() != Qt::LocalTime || !readParts(&date, &time))
        return QString();
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() && local.date() == date && local.time() == time)
        return QString();
    // The clocks went forward over it: the change is the last one before the
    // instant the typed time would be at the offset of the day before.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const int before = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    const QDateTime asBefore = QDateTime(date, time, Qt::UTC).addSecs(1 - before);
    const QTimeZone::OffsetData change = zone.previousTransition(asBefore);
    if (!change.atUtc.isValid() || change.offsetFromUtc <= before)
        return QString();
    const QString clock = QStringLiteral("HH:mm");
    return QString::fromUtf8("“%1”这个时间不存在：这天开始夏令时，时钟从 %2 直接拨到 %3，请改正")
        .arg(typed, change.atUtc.toOffsetFromUtc(before).toString(clock),
            change.atUtc.toOffsetFromUtc(change.offsetFromUtc).toString(clock));
}

void DateTyping::cancel()
{
    m_entering = false;
    m_mending = false;
}

void DateTyping::revert()
{
    if (!m_entering)
        return;
    m_entering = false;
    m_mending = false;
    m_edit->setDateTime(m_before.isValid() ? m_before : m_edit->minimumDateTime());
}
