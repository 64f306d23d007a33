#include "controls/numberedit.h"

#include "controls/numberinputvalidator.h"
#include "ui/uiutils.h"
#include "utils/numberutils.h"

#include <QDoubleValidator>
#include <QFocusEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {

enum Kind { Float = 0, PositiveFloat = 1, Int = 2, PositiveInt = 3 };

double toNumber(const QString &text)
{
    // QString::toDouble always reads the C locale, whatever LANG says.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

int toIntBound(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(truncated);
}

} // namespace

NumberEdit::NumberEdit()
    : m_decimalValidator(new QDoubleValidator)
    , m_lineEdit(new QLineEdit)
    , m_intValidator(new QIntValidator)
    , m_inputValidator(new NumberInputValidator(m_decimalValidator, false, -1, this))
{
    m_previousLength = get_Text().length();
    // Typed numbers are read with a point, never with the user's locale.
    m_intValidator->setLocale(QLocale::c());
    m_decimalValidator->setLocale(QLocale::c());
    m_decimalValidator->setDecimals(2);
    m_inputValidator->setDecimals(2);
    // The kind's validator judges behind one that says why it refuses.
    m_inputValidator->setMaxCharacters(m_precision);
    connect(m_inputValidator, &NumberInputValidator::refused, this, &NumberEdit::sayRefused);
    m_lineEdit->setValidator(m_inputValidator);
    m_lineEdit->setFixedSize(130, 22);
    setEditWidget(m_lineEdit);
    TextEditBase::set_MaxLength(m_lineEdit->maxLength());
    m_minValue = m_intValidator->bottom();
    m_maxValue = m_intValidator->top();
    connect(m_lineEdit, SIGNAL(textEdited(QString)), this, SLOT(raiseTextChanged(QString)));
}

NumberEdit::~NumberEdit()
{
    delete m_intValidator;
    delete m_decimalValidator;
}

bool NumberEdit::isIntegral() const
{
    return m_numberType == Int || m_numberType == PositiveInt;
}

// A positive kind holds no negative number, whatever MinValue says: what the
// user cannot type, a script cannot write either.
double NumberEdit::lowestValue() const
{
    const bool positive = m_numberType == PositiveFloat || m_numberType == PositiveInt;
    return positive ? qMax(m_minValue, 0.0) : m_minValue;
}

void NumberEdit::set_Value(const QVariant &value)
{
    setValueFromText(value);
}

QVariant NumberEdit::get_Value()
{
    const QString text = get_Text();
    // A blank edit holds no number: it must not be saved as 0.
    if (text.isEmpty())
        return QVariant();
    return QVariant(toNumber(text));
}

QString NumberEdit::get_Text()
{
    if (isWatermarkShown())
        return QString();
    return m_lineEdit->text().trimmed();
}

void NumberEdit::set_Text(const QString &text)
{
    if (isWatermarkEnabled() && textEventsEnabled()) {
        setTextShade(0);
        setWatermarkShown(false);
    }
    QString shown;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        const double value = toNumber(trimmed);
        // A number the edit cannot hold must not leave the previous one in
        // place, where it would be saved with the new record.
        if (value >= lowestValue() && value <= m_maxValue) {
            shown = isIntegral() ? NumberUtils::format(value, 0, 0)
                                 : NumberUtils::format(value, m_decimalDigits, m_decimalScale);
        }
    }
    setCommittedText(shown);
    m_inputValidator->forgetRefusal();
    m_lineEdit->setText(shown);
    m_previousLength = get_Text().length();
}

void NumberEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_lineEdit->setReadOnly(value);
}

void NumberEdit::set_MaxLength(int value)
{
    TextEditBase::set_MaxLength(value);
    m_lineEdit->setMaxLength(value);
}

void NumberEdit::set_NumberType(int value)
{
    m_numberType = value;
    switch (value) {
    case Int:
    case PositiveInt:
        applyIntRange();
        useValidator(m_intValidator);
        break;
    case PositiveFloat:
        set_MinValue(0);
        useValidator(m_decimalValidator);
        break;
    default:
        useValidator(m_decimalValidator);
        break;
    }
}

void NumberEdit::set_DecimalPrecision(int value)
{
    m_precision = value;
    m_inputValidator->setMaxCharacters(value);
}

void NumberEdit::useValidator(QValidator *kind)
{
    m_inputValidator->setKind(kind);
    m_inputValidator->setWholeNumber(isIntegral());
    // Set again, so that the line edit judges its text anew.
    m_lineEdit->setValidator(m_inputValidator);
}

void NumberEdit::useDecimalValidator(int decimals)
{
    if (isIntegral())
        return;
    m_decimalValidator->setDecimals(decimals);
    // A decimal more than the edit shows is refused with its reason: the
    // line edit would drop it without one, and focus-out would round it.
    m_inputValidator->setDecimals(decimals);
    useValidator(m_decimalValidator);
}

// Shown where the user types, as a date that is no date is told: a key
// that changes nothing must not look like a key that was lost.
void NumberEdit::sayRefused(const QString &reason)
{
    if (m_lineEdit->hasFocus())
        UIUtils::showHint(reason, this);
}

void NumberEdit::set_DecimalDigits(int value)
{
    m_decimalDigits = value;
    if (value >= 0)
        m_decimalScale = -1;
    useDecimalValidator(value);
}

void NumberEdit::set_DecimalScale(int value)
{
    m_decimalScale = value;
    if (value >= 0)
        m_decimalDigits = -1;
    useDecimalValidator(value);
}

void NumberEdit::set_MinValue(double value)
{
    m_minValue = value;
    if (isIntegral())
        applyIntRange();
}

void NumberEdit::set_MaxValue(double value)
{
    m_maxValue = value;
    if (isIntegral())
        applyIntRange();
}

void NumberEdit::applyIntRange()
{
    // A positive integer edit never lets a minus sign through, whatever MinValue says.
    const int bottom = m_numberType == PositiveInt ? 0 : toIntBound(m_minValue);
    m_intValidator->setRange(bottom, toIntBound(m_maxValue));
}

void NumberEdit::raiseTextChanged(const QString &text)
{
    // An edit already undone for its range must not be undone a second time.
    if (checkRange(text) && text.contains(QLatin1Char('e')))
        undoEdit(text);
    emit OnTextChanged(scriptValue());
    m_previousLength = get_Text().length();
}

bool NumberEdit::checkRange(const QString &text)
{
    const QString current = m_lineEdit->text();
    const bool negative = current.startsWith(QLatin1Char('-'));
    const int count = current.length() - (negative ? 1 : 0);
    const double value = toNumber(current);
    QString reason;
    if (negative && m_numberType == PositiveFloat)
        reason = QString::fromUtf8("不能为负数");
    else if (count > m_precision)
        reason = NumberInputValidator::lengthReason(m_precision);
    else if (value > m_maxValue)
        reason = QString::fromUtf8("不能大于 %1").arg(NumberUtils::format(m_maxValue, -1, 10));
    else if (value < lowestValue())
        reason = QString::fromUtf8("不能小于 %1").arg(NumberUtils::format(lowestValue(), -1, 10));
    if (reason.isEmpty())
        return true;
    // Only what was added is taken back, and only that is worth a word: a
    // deletion that leaves the range stands.
    if (text.length() > m_previousLength)
        m_inputValidator->refuse(reason);
    undoEdit(text);
    return false;
}

void NumberEdit::undoEdit(QString text)
{
    const int inserted = text.length() - m_previousLength;
    const int cursor = m_lineEdit->cursorPosition();
    if (inserted > 0)
        text.remove(qMax(0, cursor - inserted), qMin(inserted, cursor));
    m_lineEdit->setText(text);
    m_lineEdit->setCursorPosition(cursor - inserted);
}

void NumberEdit::focusOut()
{
    const double value = toNumber(get_Text());
    if (isIntegral()) {
        // Truncated toward zero: 1.5 is 1, not 0.
        m_lineEdit->setText(QString::number(static_cast<qlonglong>(std::trunc(value))));
    } else if (m_decimalDigits >= 0) {
        m_lineEdit->setText(NumberUtils::format(value, m_decimalDigits, -1));
    } else if (m_decimalScale >= 0) {
        m_lineEdit->setText(NumberUtils::format(value, -1, m_decimalScale));
    }
}

bool NumberEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::KeyPress
        && m_inputValidator->refusesKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_lineEdit && event->type() == QEvent::FocusOut) {
        m_inputValidator->forgetRefusal();
        if (!isContextMenuOpen())
            focusOut();
        if (get_Text() != committedText()) {
            raiseChange();
            setCommittedText(get_Text());
        }
        raiseLostFocus();
        return false;
    }
    if (watched == m_lineEdit && event->type() == QEvent::FocusIn && get_Text() == QLatin1String("0"))
        m_lineEdit->clear();
    return TextEditBase::eventFilter(watched, event);
}
