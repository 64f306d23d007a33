#include "controls/dateedit.h"

#include "controls/datetyping.h"
#include "core/logutils.h"
#include "ui/uiutils.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSet>
#include <QTextCharFormat>

namespace {

// Whether a format shows a time of day, read as the edits read formats.
// One they cannot read shows nothing.
bool showsTime(const QString &format)
{
    QDateTimeEdit reader;
    reader.setDisplayFormat(format);
    return reader.displayFormat() == format && (reader.displayedSections() & QDateTimeEdit::TimeSections_Mask);
}

// The format's date: from its first part of a date to its last, without the
// parts of a time of day and the text that follows each of them. Empty when
// it has no date at all.
QString datePartOf(const QString &format)
{
    struct Piece
    {
        QString text;
        bool date;
        bool time;
    };
    QVector<Piece> pieces;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const int close = format.indexOf(QLatin1Char('\''), i + 1);
            const int end = close < 0 ? format.size() : close + 1;
            pieces.append({ format.mid(i, end - i), false, false });
            i = end;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        const bool date = QStringLiteral("yMd").contains(c);
        const bool time = QStringLiteral("hHmszaApt").contains(c);
        pieces.append({ format.mid(i, run), date, time });
        i += run;
    }
    int first = -1;
    int last = -1;
    for (int i = 0; i < pieces.size(); ++i) {
        if (pieces.at(i).date) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QString kept;
    for (int i = first; first >= 0 && i <= last; ++i) {
        if (pieces.at(i).time) {
            // Its separator goes with it.
            if (i + 1 <= last && !pieces.at(i + 1).date)
                ++i;
            continue;
        }
        kept += pieces.at(i).text;
    }
    return kept;
}

} // namespace

DateEdit::DateEdit()
    : m_dateEdit(new QDateEdit)
    , m_typing(new DateTyping(m_dateEdit))
{
    DateTyping::countDaysInUtc(m_dateEdit);
    m_dateEdit->setDisplayFormat(m_displayFormat);
    m_dateEdit->setDate(QDate::currentDate());
    m_dateEdit->setCalendarPopup(true);
    // Weeks start on Monday as in the shop's other calendars, and today
    // stands out in the pop-up.
    QCalendarWidget *calendar = m_dateEdit->calendarWidget();
    calendar->setFirstDayOfWeek(Qt::Monday);
    QTextCharFormat today = calendar->dateTextFormat(QDate::currentDate());
    today.setFontWeight(QFont::Bold);
    today.setBackground(QColor(0xff, 0xf0, 0xb3));
    calendar->setDateTextFormat(QDate::currentDate(), today);
    m_dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_dateEdit->setFixedSize(130, 22);
    setEditWidget(m_dateEdit);
    setCommittedText(get_Text());
    connect(m_dateEdit, SIGNAL(dateChanged(QDate)), this, SLOT(raiseTextChanged()));
    connect(m_typing, &DateTyping::refused, this, &DateEdit::sayRefused);
    // A day picked in the pop-up replaces what was typed, a refused text too.
    const auto picked = [typing = m_typing] {
        if (typing)
            typing->cancel();
    };
    connect(calendar, &QCalendarWidget::clicked, this, picked);
    connect(calendar, &QCalendarWidget::activated, this, picked);
}

DateEdit::~DateEdit() = default;

bool DateEdit::isBlank() const
{
    return !m_dateEdit->specialValueText().isEmpty() && m_dateEdit->date() == m_dateEdit->minimumDate();
}

QString DateEdit::get_Text()
{
    // While the user types, the edit shows a part it cannot hold clamped
    // (29 February 2023 as the 28th): the text is the one typed.
    QDateTime typed;
    if (m_typing && m_typing->typedDateTime(&typed))
        return m_dateEdit->locale().toString(typed.date(), m_shownFormat);
    // What is no date stays as typed, shown and read, until it is corrected.
    if (m_typing && m_typing->isTyping())
        return m_typing->typedText();
    // The blank shows the minimum date's place: it is no date anybody chose.
    if (isBlank())
        return QString();
    // Names of months and weekdays as the edit shows them, in its locale.
    return m_dateEdit->locale().toString(m_dateEdit->date(), m_shownFormat);
}

QDate DateEdit::readDate(const QString &text) const
{
    const QLocale locale = m_dateEdit->locale();
    const QDate date = locale.toDate(text, m_shownFormat);
    if (date.isValid() || m_displayFormat == m_shownFormat)
        return date;
    return locale.toDateTime(text, m_displayFormat).date();
}

void DateEdit::set_Text(const QString &text)
{
    if (m_typing)
        m_typing->cancel();
    setCommittedText(text);
    if (text.isEmpty()) {
        m_dateEdit->setSpecialValueText(QStringLiteral(" "));
        m_dateEdit->setDate(m_dateEdit->minimumDate());
        return;
    }
    const QDate date = readDate(text);
    if (date.isValid())
        m_dateEdit->setDate(date);
}

QVariant DateEdit::get_Value()
{
    if (m_typing && m_typing->isTyping()) {
        QDateTime typed;
        if (m_typing->typedDateTime(&typed))
            return QVariant(typed.date());
        // A typing that is no date changes nothing: the date is the one held
        // before, as a grid cell keeps its value while its editor refuses.
        // The form's save refuses it with its reason.
        const QDateTime before = m_typing->dateTimeBefore();
        return before.isValid() ? QVariant(before.date()) : QVariant();
    }
    if (isBlank())
        return QVariant();
    return QVariant(m_dateEdit->date());
}

void DateEdit::set_Value(const QVariant &value)
{
    // The field holds a day: of a date with a time of day, or a database's
    // text of one, it keeps the day. A time kept would be saved where the
    // day is looked for (a report's `where day = @day` with the day picked
    // in another date field found nothing).
    QDateTime given;
    if (value.userType() == QMetaType::QDateTime)
        given = value.toDateTime();
    else if (value.userType() == QMetaType::QString)
        given = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
    QDate date;
    if (given.isValid())
        date = given.date();
    else if (value.canConvert<QDate>())
        date = value.toDate();
    if (!date.isValid())
        date = readDate(value.toString());
    disconnect(m_dateEdit, SIGNAL(dateChanged(QDate)), this, SLOT(raiseTextChanged()));
    // A null or blank value stays blank: it must not come back as today's date.
    set_Text(date.isValid() ? m_dateEdit->locale().toString(date, m_shownFormat) : QString());
    connect(m_dateEdit, SIGNAL(dateChanged(QDate)), this, SLOT(raiseTextChanged()));
}

void DateEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_dateEdit->setReadOnly(value);
}

QString DateEdit::typingRefusal() const
{
    const QString refusal = m_typing ? m_typing->refusal() : QString();
    if (!refusal.isEmpty())
        m_typing->showTyped();
    return refusal;
}

void DateEdit::set_DisplayFormat(const QString &value)
{
    if (value.isEmpty())
        return;
    // The field holds a day: a time shown in it was dropped at every save,
    // and typed over it garbled the text. It shows the format's date and
    // says so in the log, once for each format, so that a start script that
    // sets it still opens its window.
    QString shown = value;
    if (showsTime(value)) {
        shown = datePartOf(value);
        if (shown.isEmpty())
            shown = m_shownFormat;
        static QSet<QString> told;
        if (!told.contains(value)) {
            told.insert(value);
            LogUtils::warn(QString::fromUtf8("DateEdit 只能编辑日期，DisplayFormat“%1”里的时、分、秒不显示，"
                                             "按“%2”显示；日期和时间请在表格的日期时间列（DateTimeColumn）里编辑")
                               .arg(value, shown));
        }
    }
    m_displayFormat = value;
    m_shownFormat = shown;
    m_dateEdit->setDisplayFormat(shown);
}

void DateEdit::raiseTextChanged()
{
    emit OnTextChanged(scriptValue());
}

void DateEdit::sayRefused(const QString &hint)
{
    // Next to the field, as a failed check of the form's fields is told.
    UIUtils::showHint(hint, this);
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_typing)
            return TextEditBase::eventFilter(watched, event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The text stays as typed, and the keyboard where the hint points, to correct it.
            const QString refusal = m_typing->refusal();
            if (!refusal.isEmpty()) {
                m_typing->showTyped();
                sayRefused(refusal);
                return true;
            }
            m_typing->finish();
        }
        if (TextEditBase::eventFilter(watched, event))
            return true;
        // The digit that filled a part moved on already: Tab typed after it
        // ("1981", Tab, "03", Tab, "15") means that move, not one more.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier) && m_typing->movedOnByItself()) {
            m_typing->closeOpenPart();
            return true;
        }
        return m_typing->keyPress(key);
    }
    case QEvent::InputMethod:
        if (m_typing && m_typing->inputMethod(static_cast<QInputMethodEvent *>(event)))
            return true;
        return TextEditBase::eventFilter(watched, event);
    case QEvent::MouseButtonPress:
        // The calendar pop-up takes the focus; the choice made there is
        // compared at the next focus-out after the focus came back.
        m_changeCheckArmed = false;
        return false;
    case QEvent::FocusOut:
        // What was typed is read first. A text that is no date changes
        // nothing and stays, with its reason, as a grid cell keeps it: the
        // user corrects it, and the form's save refuses it until then.
        if (m_typing && !m_typing->refusal().isEmpty()) {
            sayRefused(m_typing->refusal());
            holdClickWhileRefused(m_dateEdit);
            // Once the edit has handled its focus-out, which shows its own date again.
            QMetaObject::invokeMethod(
                m_typing,
                [typing = m_typing] {
                    if (typing && !typing->refusal().isEmpty())
                        typing->showTyped();
                },
                Qt::QueuedConnection);
            raiseLostFocus();
            return false;
        }
        if (m_typing)
            m_typing->finish();
        if (m_changeCheckArmed && get_Text() != committedText()) {
            raiseChange();
            setCommittedText(get_Text());
        }
        raiseLostFocus();
        return false;
    case QEvent::FocusIn:
        raiseGotFocus();
        m_changeCheckArmed = true;
        // A refused text is still the field's: the edit shows its own date
        // again as it takes the focus, so the text comes back after it, all
        // of it selected when the keyboard brought the user, to be typed over.
        if (m_typing && !m_typing->refusal().isEmpty()) {
            const bool byKeys = static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason;
            QMetaObject::invokeMethod(
                m_typing,
                [typing = m_typing, edit = m_dateEdit, byKeys] {
                    if (!typing || typing->refusal().isEmpty())
                        return;
                    typing->resume();
                    QLineEdit *line = edit->findChild<QLineEdit *>();
                    if (byKeys && line)
                        line->selectAll();
                },
                Qt::QueuedConnection);
        }
        return false;
    default:
        return TextEditBase::eventFilter(watched, event);
    }
}

void DateEdit::commitTyping()
{
    // As the focus leaving takes it; a text that is no date stays as typed,
    // and the save that asked says why.
    if (m_typing && !m_typing->refusal().isEmpty())
        return;
    if (m_typing && m_typing->isTyping() && !m_typing->finish())
        return;
    if (get_Text() != committedText()) {
        raiseChange();
        setCommittedText(get_Text());
    }
}

QVariant DateEdit::committedValue()
{
    if (!(m_typing && m_typing->isTyping()) && get_Text() == committedText())
        return get_Value();
    const QString text = committedText();
    if (text.isEmpty())
        return QVariant();
    const QDate date = readDate(text);
    return date.isValid() ? QVariant(date) : QVariant();
}
