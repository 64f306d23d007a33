#include "controls/dateedit.h"

#include "controls/datetyping.h"
#include "ui/uiutils.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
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
        return m_dateEdit->locale().toString(typed.date(), m_displayFormat);
    // What is no date stays as typed, shown and read, until it is corrected.
    if (m_typing && m_typing->isTyping())
        return m_typing->typedText();
    // The blank shows the minimum date's place: it is no date anybody chose.
    if (isBlank())
        return QString();
    // Names of months and weekdays as the edit shows them, in its locale.
    return m_dateEdit->locale().toString(m_dateEdit->date(), m_displayFormat);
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
    const QDate date = m_dateEdit->locale().toDate(text, m_displayFormat);
    if (date.isValid())
        m_dateEdit->setDate(date);
}

QVariant DateEdit::get_Value()
{
    QDateTime typed;
    if (m_typing && m_typing->typedDateTime(&typed))
        return QVariant(typed.date());
    // A typing that is no date changes nothing: the date is the one held
    // before, as a grid cell keeps its value while its editor refuses.
    // A typing that is no date gives no date, and the reason shows again:
    // the date held before is not what the field shows, and a script taking
    // it would save a day the user has typed over.
    if (m_typing && m_typing->isTyping()) {
        sayRefused(m_typing->refusal());
        return QVariant();
    }
    if (isBlank())
        return QVariant();
    return QVariant(m_dateEdit->date());
}

void DateEdit::set_Value(const QVariant &value)
{
    QDate date;
    if (value.canConvert<QDate>())
        date = value.toDate();
    if (!date.isValid())
        date = m_dateEdit->locale().toDate(value.toString(), m_displayFormat);
    disconnect(m_dateEdit, SIGNAL(dateChanged(QDate)), this, SLOT(raiseTextChanged()));
    // A null or blank value stays blank: it must not come back as today's date.
    set_Text(date.isValid() ? m_dateEdit->locale().toString(date, m_displayFormat) : QString());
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
    // and typed over it garbled the text.
    if (showsTime(value)) {
        throwScriptError(QString::fromUtf8("DateEdit 只能编辑日期，DisplayFormat“%1”里不能有时、分、秒；"
                                           "日期和时间请在表格的日期时间列（DateTimeColumn）里编辑")
                             .arg(value));
        return;
    }
    m_displayFormat = value;
    m_dateEdit->setDisplayFormat(value);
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
