#pragma once

#include <QPointer>
#include <QValidator>

// Judges what is typed or pasted into a number field before the line edit
// takes it, and says why it refuses: a point or comma in a whole number
// ("只能输入整数"), a character that is no part of a number (a comma among
// them: a point is the only decimal point, and numbers are typed without
// group separators), a decimal more than the field keeps and a number longer
// than the field takes are refused with their reason, where the plain
// validators drop a key or a pasted tail without a word (1.5 became 15,
// 7.125 became 7.12) or take a text no number is read from (-1,234.5 was
// stored as 0). Everything else goes to the validator of the number's kind,
// which the caller owns.
//
// A refused text stays in the field as typed, said to be refused: cut at
// the refused key instead, the field showed a number (the 1 of 1.5) that
// looked taken while it was not, and every way out of the field had to
// remember the key it no longer showed. The text is judged whole each time,
// so whatever mends it (Backspace, a click and a key elsewhere in it, a
// paste) makes it a number again.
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
    int maxCharacters() const { return m_maxCharacters; }
    // decimals < 0 sets no bound.
    void setDecimals(int value) { m_decimals = value; }

    // The reason for a whole number given a fraction, shared with the
    // other places that refuse one.
    static QString wholeNumberReason();
    static QString lengthReason(int maxCharacters);
    static QString decimalsReason(int decimals);
    // The reason for a character that is no part of a number.
    static QString strayReason(QChar c);
    // The characters of a number's text past the sign, which the length
    // bound counts.
    static int countedLength(const QString &text);
    static bool hasDecimalSeparator(const QString &text);

    // Why the text cannot be the field's number, whoever asks (a key, Enter,
    // a save); empty when nothing here refuses it.
    QString refusal(const QString &text) const;
    // The reason for a text the kind's validator does not take whole (a
    // minus or a point alone): half a number.
    static QString unfinishedReason(const QString &text, bool wholeNumber);
    // Refuses a text with its reason, as the validator's own refusals are.
    void refuse(const QString &reason) const;

signals:
    // A text was refused, with its reason; the text stays as it was.
    void refused(const QString &reason) const;

private:
    QPointer<QValidator> m_kind;
    bool m_wholeNumber;
    int m_maxCharacters;
    int m_decimals = -1;
};
