/*
 * A calculator pad whose display is its own QLineEdit, seeded from the given edit's text (or "0")
 * and checked by that edit's validator. Keys come from createButton and are wired through SLOT
 * strings. The operator slots identify the clicked key by comparing sender()'s text with tr() of
 * the same label. Precedence uses two accumulators: m_factorSoFar with a pending × or ÷, and
 * m_sumSoFar with a pending + or -. The factor is folded into the sum before an additive step or
 * "=". m_waitingForOperand marks that the next digit starts a new number. m_quiet keeps
 * onTextChange silent for display writes that are not numbers the user entered. Every failed step
 * ends in abortOperation.
 */
#include "controls/qcalculator.h"

#include "utils/numberutils.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

const int kKeyHeight = 25;

} // namespace

QCalculator::QCalculator(QLineEdit *edit, QWidget *parent)
    : QWidget(parent)
    , m_display(new QLineEdit(edit && !edit->text().isEmpty() ? edit->text() : QStringLiteral("0")))
{
    m_display->setFixedHeight(30);
    if (edit)
        m_display->setValidator(edit->validator());
    // Every change to the display's text reaches onTextChange unless m_quiet is set, and the
    // display also takes the focus back.
    connect(m_display, &QLineEdit::textChanged, this, &QCalculator::raiseTextChange);
    m_display->installEventFilter(this);
    m_display->setAlignment(Qt::AlignRight);
    QFont font = m_display->font();
    // The display's font is 8 points larger than the default.
    font.setPointSize(font.pointSize() + 8);
    m_display->setFont(font);

    for (int digit = 0; digit < 10; ++digit)
        m_digitButtons[digit] = createButton(QString::number(digit), 28, SLOT(digitClicked()));
    QPushButton *point = createButton(tr("."), 28, SLOT(pointClicked()));
    QPushButton *changeSign = createButton(tr("±"), 28, SLOT(changeSignClicked()));
    QPushButton *backspace = createButton(tr("Backspace"), 70, SLOT(backspaceClicked()));
    QPushButton *clearEntry = createButton(tr("     Clear     "), 70, SLOT(clear()));
    QPushButton *clearEverything = createButton(tr("   Clear All   "), 70, SLOT(clearAll()));
    QPushButton *memoryKeys[] = {
        createButton(tr("MC"), 28, SLOT(clearMemory())),
        createButton(tr("MR"), 28, SLOT(readMemory())),
        createButton(tr("MS"), 28, SLOT(setMemory())),
        createButton(tr("M+"), 28, SLOT(addToMemory())),
    };
    QPushButton *operatorKeys[] = {
        createButton(tr("÷"), 28, SLOT(multiplicativeOperatorClicked())),
        createButton(tr("×"), 28, SLOT(multiplicativeOperatorClicked())),
        createButton(tr("-"), 28, SLOT(additiveOperatorClicked())),
        createButton(tr("+"), 28, SLOT(additiveOperatorClicked())),
    };
    QPushButton *functionKeys[] = {
        createButton(tr("Sqrt"), 30, SLOT(unaryOperatorClicked())),
        createButton(tr("x*x"), 30, SLOT(unaryOperatorClicked())),
        createButton(tr("1/x"), 30, SLOT(unaryOperatorClicked())),
        createButton(tr("="), 30, SLOT(equalClicked())),
    };

    auto *grid = new QGridLayout;
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    grid->addWidget(m_display, 0, 0, 1, 6);
    grid->addWidget(backspace, 1, 0, 1, 2);
    grid->addWidget(clearEntry, 1, 2, 1, 2);
    grid->addWidget(clearEverything, 1, 4, 1, 2);
    // Rows 2 to 5 hold memory keys in column 0, operators in column 4 and functions in column 5.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(memoryKeys[row], row + 2, 0);
        grid->addWidget(operatorKeys[row], row + 2, 4);
        grid->addWidget(functionKeys[row], row + 2, 5);
    }
    // 7, 8, 9 on top, 1, 2, 3 at the bottom, as on a pocket calculator.
    for (int digit = 1; digit < 10; ++digit)
        grid->addWidget(m_digitButtons[digit], (9 - digit) / 3 + 2, (digit - 1) % 3 + 1);
    // By the formula above, 7 lands at row 2, column 1 and 3 at row 4, column 3, so row 5 holds 0,
    // the point and ± under them.
    grid->addWidget(m_digitButtons[0], 5, 1);
    grid->addWidget(point, 5, 2);
    grid->addWidget(changeSign, 5, 3);
    setLayout(grid);

    setWindowTitle(tr("QCalculator"));
    // With the seeded number selected, the first key typed replaces it.
    m_display->selectAll();
    m_display->setFocus();
}

QPushButton *QCalculator::createButton(const QString &text, int width, const char *member)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(width, kKeyHeight);
    // A key clicked leaves the keyboard on the display: the digits typed
    // next go into the number, not to the key that was clicked.
    button->setFocusPolicy(Qt::NoFocus);
    // A string-based connect is checked only at run time, so a misspelt slot name leaves the key
    // dead and logs only a warning.
    connect(button, SIGNAL(clicked()), this, member);
    return button;
}

void QCalculator::setDisplay(const QString &text)
{
    m_display->setText(text);
}

// Blanks or reverts the display without telling the edit, so an empty or restored text never
// reaches onTextChange.
void QCalculator::setDisplayQuietly(const QString &text)
{
    m_quiet = true;
    m_display->setText(text);
    m_quiet = false;
}

void QCalculator::showNumber(double value)
{
    setDisplay(NumberUtils::format(value, -1, 9));
}

double QCalculator::displayNumber() const
{
    // Text that is not a number, such as "", "-" or the error text, reads as 0.
    bool ok = false;
    const double value = m_display->text().toDouble(&ok);
    return ok ? value : 0.0;
}

void QCalculator::raiseTextChange(const QString &text)
{
    if (!m_quiet)
        emit onTextChange(text);
    m_display->setFocus();
}

bool QCalculator::eventFilter(QObject *watched, QEvent *event)
{
    // A digit typed after an operator starts the next operand, as one
    // clicked does; added to the operand shown, 12 + 3 was 12 + 123.
    if (watched == m_display && event->type() == QEvent::KeyPress && m_waitingForOperand) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Only a single digit or a point clears the display. The key still goes on to the display
        // and is typed into the now empty text.
        if (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.'))) {
            setDisplayQuietly(QString());
            m_waitingForOperand = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QCalculator::doRevert(const QString &text)
{
    setDisplayQuietly(text);
}

void QCalculator::digitClicked()
{
    const int digit = qobject_cast<QPushButton *>(sender())->text().toInt();
    // "0" followed by 0 stays "0".
    if (m_display->text() == QLatin1String("0") && digit == 0)
        return;
    if (m_waitingForOperand) {
        setDisplayQuietly(QString());
        m_waitingForOperand = false;
    }
    setDisplay(m_display->text() + QString::number(digit));
}

void QCalculator::pointClicked()
{
    // After an operator, "." starts the new operand as "0.". A second point in the same number is
    // ignored.
    if (m_waitingForOperand)
        setDisplay(QStringLiteral("0"));
    if (!m_display->text().contains(QLatin1Char('.')))
        setDisplay(m_display->text() + QLatin1Char('.'));
    m_waitingForOperand = false;
}

void QCalculator::changeSignClicked()
{
    QString text = m_display->text();
    const double value = displayNumber();
    // "12" becomes "-12", and "-12" drops its first character to give "12". Zero, or text that
    // reads as zero, is left alone.
    if (value > 0.0)
        text.prepend(QLatin1Char('-'));
    else if (value < 0.0)
        text.remove(0, 1);
    setDisplay(text);
}

void QCalculator::backspaceClicked()
{
    // A result on show is not edited. Backspace works only on a number being typed.
    if (m_waitingForOperand)
        return;
    QString text = m_display->text();
    text.chop(1);
    // Removing the last digit leaves "0" and waits, so the next digit replaces it and does not
    // follow it.
    if (text.isEmpty()) {
        text = QStringLiteral("0");
        m_waitingForOperand = true;
    }
    setDisplay(text);
}

void QCalculator::clear()
{
    // As with backspace, a shown result or a fresh pad is left as it is.
    if (m_waitingForOperand)
        return;
    setDisplay(QStringLiteral("0"));
    m_display->selectAll();
    m_waitingForOperand = true;
}

void QCalculator::clearAll()
{
    // Memory survives: only the running calculation is reset.
    m_sumSoFar = 0.0;
    m_factorSoFar = 0.0;
    m_pendingAdditiveOperator.clear();
    m_pendingMultiplicativeOperator.clear();
    setDisplay(QStringLiteral("0"));
    m_display->selectAll();
    m_waitingForOperand = true;
}

void QCalculator::clearMemory()
{
    m_memory = 0.0;
}

void QCalculator::readMemory()
{
    showNumber(m_memory);
    m_waitingForOperand = true;
}

void QCalculator::setMemory()
{
    // The pending calculation is finished first, so MS stores the result. If that step fails, the
    // error text reads as 0.
    equalClicked();
    m_memory = displayNumber();
}

void QCalculator::addToMemory()
{
    equalClicked();
    m_memory += displayNumber();
}

void QCalculator::unaryOperatorClicked()
{
    const QString key = qobject_cast<QPushButton *>(sender())->text();
    const double operand = displayNumber();
    double result = operand;
    // Both sides go through tr() with the same source text, so the labels match in any language.
    if (key == tr("Sqrt")) {
        if (operand < 0.0) {
            abortOperation();
            return;
        }
        result = std::sqrt(operand);
    } else if (key == tr("x*x")) {
        result = operand * operand;
    } else if (key == tr("1/x")) {
        if (operand == 0.0) {
            abortOperation();
            return;
        }
        result = 1.0 / operand;
    }
    // Squaring can overflow: 1e200 × 1e200 is infinite and is treated as an error.
    if (!std::isfinite(result)) {
        abortOperation();
        return;
    }
    showNumber(result);
    // Pending operators are kept, so 2 + 9 Sqrt = gives 5.
    m_waitingForOperand = true;
}

// Turns the pending × or ÷ into a plain operand. With 2 × pending and 3 shown, the factor becomes
// 6, the operand becomes 6, and the factor state is cleared. On failure it returns false and
// leaves the state as it was.
bool QCalculator::applyPendingFactor(double &operand)
{
    if (m_pendingMultiplicativeOperator.isEmpty())
        return true;
    if (!calculate(operand, m_pendingMultiplicativeOperator))
        return false;
    operand = m_factorSoFar;
    m_factorSoFar = 0.0;
    m_pendingMultiplicativeOperator.clear();
    return true;
}

void QCalculator::multiplicativeOperatorClicked()
{
    const QString key = qobject_cast<QPushButton *>(sender())->text();
    const double operand = displayNumber();
    // In a chain, the earlier operator runs now: 8 ÷ 2 × computes 4 and shows it, then waits with
    // × pending.
    if (!m_pendingMultiplicativeOperator.isEmpty()) {
        if (!calculate(operand, m_pendingMultiplicativeOperator)) {
            abortOperation();
            return;
        }
        showNumber(m_factorSoFar);
    } else {
        m_factorSoFar = operand;
    }
    m_pendingMultiplicativeOperator = key;
    m_waitingForOperand = true;
}

void QCalculator::additiveOperatorClicked()
{
    const QString key = qobject_cast<QPushButton *>(sender())->text();
    double operand = displayNumber();
    // For 1 + 2 × 3 +, the pending × first gives 6 and shows it, and then the pending + gives 7.
    if (!m_pendingMultiplicativeOperator.isEmpty()) {
        if (!applyPendingFactor(operand)) {
            abortOperation();
            return;
        }
        showNumber(operand);
    }
    if (!m_pendingAdditiveOperator.isEmpty()) {
        if (!calculate(operand, m_pendingAdditiveOperator)) {
            abortOperation();
            return;
        }
        showNumber(m_sumSoFar);
    } else {
        m_sumSoFar = operand;
    }
    m_pendingAdditiveOperator = key;
    m_waitingForOperand = true;
}

// 1 + 2 × 3 = folds 2 × 3 into 6 and adds it to 1, showing 7.
void QCalculator::equalClicked()
{
    double operand = displayNumber();
    if (!applyPendingFactor(operand)) {
        abortOperation();
        return;
    }
    if (!m_pendingAdditiveOperator.isEmpty()) {
        if (!calculate(operand, m_pendingAdditiveOperator)) {
            abortOperation();
            return;
        }
        m_pendingAdditiveOperator.clear();
    } else {
        // With no + or - pending, the result is the operand itself after any × or ÷ was folded in.
        m_sumSoFar = operand;
    }
    showNumber(m_sumSoFar);
    // Zeroed so the next expression starts from an empty sum. The factor was already cleared by
    // applyPendingFactor.
    m_sumSoFar = 0.0;
    m_waitingForOperand = true;
}

bool QCalculator::calculate(double rightOperand, const QString &pendingOperator)
{
    // Works on copies and commits only finite results, so a failed step leaves both accumulators
    // as they were. + and - touch only the sum, × and ÷ only the factor.
    double sum = m_sumSoFar;
    double factor = m_factorSoFar;
    if (pendingOperator == tr("+")) {
        sum += rightOperand;
    } else if (pendingOperator == tr("-")) {
        sum -= rightOperand;
    } else if (pendingOperator == tr("×")) {
        factor *= rightOperand;
    } else if (pendingOperator == tr("÷")) {
        if (rightOperand == 0.0)
            return false;
        factor /= rightOperand;
    }
    // A result too large to hold is an error like a division by zero.
    if (!std::isfinite(sum) || !std::isfinite(factor))
        return false;
    m_sumSoFar = sum;
    m_factorSoFar = factor;
    return true;
}

void QCalculator::abortOperation()
{
    // The error shows on the pad only: the edit keeps its number, since
    // neither the reset's "0" nor the error text is a number anyone entered.
    m_quiet = true;
    clearAll();
    // The error text replaces the "0" that clearAll wrote. The pad is left waiting, so the next
    // digit replaces the error text.
    m_display->setText(QStringLiteral("####"));
    m_quiet = false;
}
