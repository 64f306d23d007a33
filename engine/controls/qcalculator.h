#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// A four-function pocket calculator with memory keys and its own display,
// built for one numeric line edit: it starts from that edit's number and
// checks typed numbers with the edit's validator.
class QCalculator : public QWidget
{
    Q_OBJECT
public:
    QCalculator(QLineEdit *edit, QWidget *parent);

    QLineEdit *display() const { return m_display; }

signals:
    void onTextChange(const QString &text);

public slots:
    void digitClicked();
    void unaryOperatorClicked();
    void additiveOperatorClicked();
    void multiplicativeOperatorClicked();
    void equalClicked();
    void pointClicked();
    void changeSignClicked();
    void backspaceClicked();
    void clear();
    void clearAll();
    void clearMemory();
    void readMemory();
    void setMemory();
    void addToMemory();
    void doRevert(const QString &text);
    void raiseTextChange(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *createButton(const QString &text, int width, const char *member);
    void setDisplay(const QString &text);
    void setDisplayQuietly(const QString &text);
    void showNumber(double value);
    double displayNumber() const;
    bool calculate(double rightOperand, const QString &pendingOperator);
    bool applyPendingFactor(double &operand);
    void abortOperation();

    double m_memory = 0;
    double m_sumSoFar = 0;
    double m_factorSoFar = 0;
    QString m_pendingAdditiveOperator;
    QString m_pendingMultiplicativeOperator;
    bool m_waitingForOperand = true;
    bool m_quiet = false;
    QLineEdit *m_display;
    QPushButton *m_digitButtons[10];
};
