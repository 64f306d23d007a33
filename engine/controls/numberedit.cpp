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

// The keys that take a field's number on: Enter, Tab, Up and Down.
bool movesOn(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return modifiers == Qt::NoModifier;
    default:
        return false;
    }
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
    // Shown rounded to the field's decimals or beyond its range, a number
    // it was given is still that number until the user types.
    if (m_untouched)
        return m_given;
    // A refused text is no number: the field still holds the one it had.
    if (!typingRefusal().isEmpty())
        return m_committedValue;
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
    const QString trimmed = text.trimmed();
    // A stored number beyond what may be typed (above MaxValue, longer than
    // DecimalPrecision) is shown all the same: emptied, it was saved as NULL.
    const QString shown = formatted(trimmed);
    m_given = trimmed.isEmpty() ? QVariant() : QVariant(toNumber(trimmed));
    m_untouched = true;
    m_committedValue = m_given;
    setCommittedText(shown);
    m_lineEdit->setText(shown);
    m_previousLength = get_Text().length();
}

void NumberEdit::setTypedText(const QString &text)
{
    m_untouched = false;
    m_lineEdit->setText(formatted(text.trimmed()));
    m_previousLength = get_Text().length();
}

QString NumberEdit::formatted(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    const double value = toNumber(text);
    return isIntegral() ? NumberUtils::format(value, 0, 0)
                        : NumberUtils::format(value, m_decimalDigits, m_decimalScale);
}

QString NumberEdit::typingRefusal() const
{
    if (m_untouched || isWatermarkShown())
        return QString();
    const QString text = m_lineEdit->text().trimmed();
    // An emptied field holds no number, which it may; the text it committed
    // is its own, formatted beyond what may be typed (12345.00 in five
    // characters) as it may be.
    if (text.isEmpty() || text == committedText())
        return QString();
    QString reason = m_inputValidator->refusal(text);
    if (reason.isEmpty())
        reason = rangeRefusal(text);
    if (reason.isEmpty()) {
        // A minus or a point alone is half a number.
        QString copy = text;
        int position = copy.length();
        if (m_inputValidator->validate(copy, position) != QValidator::Acceptable)
            reason = NumberInputValidator::unfinishedReason(text, isIntegral());
    }
    return reason;
}

QString NumberEdit::rangeRefusal(const QString &text) const
{
    const double value = toNumber(text);
    if (text.startsWith(QLatin1Char('-')) && m_numberType == PositiveFloat)
        return QString::fromUtf8("不能为负数");
    if (value > m_maxValue)
        return QString::fromUtf8("不能大于 %1").arg(NumberUtils::format(m_maxValue, -1, 10));
    if (value < lowestValue())
        return QString::fromUtf8("不能小于 %1").arg(NumberUtils::format(lowestValue(), -1, 10));
    return QString();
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
    m_untouched = false;
    checkRange(text);
    emit OnTextChanged(scriptValue());
    m_previousLength = get_Text().length();
}

bool NumberEdit::checkRange(const QString &text)
{
    // A text the validator refused has said why already.
    const QString trimmed = text.trimmed();
    if (!m_inputValidator->refusal(trimmed).isEmpty())
        return false;
    const QString reason = rangeRefusal(trimmed);
    if (reason.isEmpty())
        return true;
    // The text stays as typed, refused: cut back, it looked like a number
    // the field took. Only what was added is worth a word: a deletion that
    // leaves the range is the user on the way to mending it.
    if (text.length() > m_previousLength)
        sayRefused(reason);
    return false;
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

void NumberEdit::commitTyped()
{
    if (get_Text() == committedText())
        return;
    m_untouched = false;
    m_committedValue = get_Value();
    raiseChange();
    setCommittedText(get_Text());
}

bool NumberEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::KeyPress && movesOn(static_cast<QKeyEvent *>(event))) {
        // A refused text goes no further than the field, with its reason.
        const QString refused = typingRefusal();
        if (!refused.isEmpty()) {
            UIUtils::showHint(refused, this);
            return true;
        }
    }
    if (watched == m_lineEdit && event->type() == QEvent::FocusOut) {
        const QString refused = typingRefusal();
        if (!refused.isEmpty()) {
            // Kept as typed, for the user to mend, and not committed: the
            // field still holds the number it had. Formatted here, the
            // refused text became a number nobody typed.
            if (!isContextMenuOpen())
                UIUtils::showHint(refused, this);
            holdClickWhileRefused(m_lineEdit);
        } else {
            if (!isContextMenuOpen())
                focusOut();
            commitTyped();
        }
        raiseLostFocus();
        return false;
    }
    if (watched == m_lineEdit && event->type() == QEvent::FocusIn && get_Text() == QLatin1String("0"))
        m_lineEdit->clear();
    return TextEditBase::eventFilter(watched, event);
}

void NumberEdit::commitTyping()
{
    // As the focus leaving takes it; a refused text stays as typed, and the
    // save that asked says why.
    if (get_Text() == committedText() || !typingRefusal().isEmpty())
        return;
    focusOut();
    commitTyped();
}

QVariant NumberEdit::committedValue()
{
    return get_Text() == committedText() ? get_Value() : m_committedValue;
}
