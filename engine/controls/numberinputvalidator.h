#pragma once

#include <QPointer>
#include <QValidator>

// Judges what is typed or pasted into a number field before the line edit
// takes it, and says why it refuses: a point or comma in a whole number
// ("只能输入整数") and a number longer than the field takes are refused with
// their reason, where the plain validators drop a key or a pasted tail
// without a word (1.5 became 15, 99999999999 became 999999999). Everything
// else goes to the validator of the number's kind, which the caller owns.
class QKeyEvent;

class NumberInputValidator : public QValidator
{
    Q_OBJECT
public:
    // maxCharacters < 0 sets no bound; a leading "-" is never counted.
    NumberInputValidator(QValidator *kind, bool wholeNumber, int maxCharacters, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    QValidator *kind() const { return m_kind; }
    void setKind(QValidator *kind) { m_kind = kind; }
    void setWholeNumber(bool value) { m_wholeNumber = value; }
    void setMaxCharacters(int value) { m_maxCharacters = value; }

    // The reason for a whole number given a fraction, shared with the
    // other places that refuse one.
    static QString wholeNumberReason();
    static QString lengthReason(int maxCharacters);
    static bool hasDecimalSeparator(const QString &text);

    // Refuses a text with its reason, as the validator's own refusals are.
    void refuse(const QString &reason) const;
    // After a refusal the rest of what is typed belongs to the number that
    // was refused (the 5 of 1.5, the last digits of a number too long): it
    // is refused too, and so are Enter, Tab, Up and Down, which would take
    // the part left as the number typed. Any other key (Backspace, an
    // arrow, Escape) ends that. True when the key must go no further.
    bool refusesKey(const QKeyEvent *event);
    bool isRefusing() const { return m_refusing; }
    void forgetRefusal() { m_refusing = false; }

signals:
    // A text was refused, with its reason; the text stays as it was.
    void refused(const QString &reason) const;

private:
    QPointer<QValidator> m_kind;
    bool m_wholeNumber;
    int m_maxCharacters;
    mutable bool m_refusing = false;
    mutable QString m_reason;
};
