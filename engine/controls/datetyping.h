#pragma once

#include <QDate>
#include <QObject>
#include <QVector>

class QDateTimeEdit;
class QKeyEvent;
class QLineEdit;

// Typing a date into a date edit the way it is shown: digits fill the part
// under the cursor, "-", "/" or "." move on to the next part, and typing
// over the whole text (or into a blank edit) starts at the first part. The
// keys typed since the user began are kept: when the edit's date does not
// read as those keys at the end (a thirtieth of February, a thirteenth
// month, letters), the edit goes back to the date it had and `rejected`
// says what was typed.
class DateTyping : public QObject
{
    Q_OBJECT
public:
    explicit DateTyping(QDateTimeEdit *edit);

    // For an edit that no control filters: the helper watches its keys and
    // its focus itself.
    void watch();

    // A key meant for the edit; true when it is taken here.
    bool keyPress(QKeyEvent *event);
    // The user is done (focus out, Enter). False when the typed text was no
    // date and the old date came back.
    bool finish();
    // What finish() would say against the text as it stands now: empty when
    // it would take it. Changes nothing, so that a save can ask while the
    // user goes on typing.
    QString refusal() const;
    // The date was set from elsewhere: what was typed no longer counts.
    void cancel();

signals:
    void rejected(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isBlank() const;
    bool isNumericFormat() const;
    // Whether the date reads as the keys typed into each part.
    bool readsAsTyped(const QDate &date) const;
    void begin();
    QLineEdit *lineEdit() const;

    QDateTimeEdit *m_edit;
    bool m_entering = false;
    bool m_invalid = false;
    QDate m_before;
    QString m_text;
    // What was typed into one part of the format since the user began.
    struct SectionTyping
    {
        QString digits;
        // The digits replaced the whole part: only then do they stand for its value.
        bool whole = false;
        // Typed or stepped in: a further digit goes on from there.
        bool touched = false;
    };
    QVector<SectionTyping> m_sections;

    SectionTyping *typingAt(int section);
};
