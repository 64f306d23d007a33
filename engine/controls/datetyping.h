#pragma once

#include <QDateTime>
#include <QObject>
#include <QVector>

class QDateTimeEdit;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

// Typing a date (or a date and time) into a date edit the way it is shown:
// digits, half- or full-width, fill the part under the cursor; the format's
// own separators and literal text ("-", "/", ".", ":", a space, 年月日, and
// their full-width forms) move on to the next part; typing over the whole
// text (or into a blank edit) starts at the first part. The parts typed are
// kept as typed and read together once the user is done, so a day is judged
// against the year and month typed with it (29 February 2024 in any order).
// A format with month or weekday names or a 12-hour clock is left to the
// edit's own typing.
class DateTyping : public QObject
{
    Q_OBJECT
public:
    explicit DateTyping(QDateTimeEdit *edit);

    // For an edit that no control filters: the helper watches its keys and
    // its focus itself.
    void watch();
    // Makes an edit of dates alone count in UTC: in a local zone a day
    // whose midnight summer time skips (4 November 2018 in São Paulo) was
    // shown, and read, as the evening before.
    static void countDaysInUtc(QDateTimeEdit *edit);

    // A key meant for the edit; true when it is taken here.
    bool keyPress(QKeyEvent *event);
    // Text put in by an input method (a full-width digit, say); true when taken here.
    bool inputMethod(QInputMethodEvent *event);
    // Why what was typed is no date, in words for the user; empty when it
    // reads as a date or nothing was typed. Changes nothing: the text stays
    // for the user to correct. A part not typed is the one the edit shows,
    // so the date taken is the date on the screen (the year alone typed
    // over 2025-03-04 is 2023-03-04).
    QString refusal() const;
    // Shows the parts as typed where the edit took less of them, for the
    // user to correct after a refusal.
    void showTyped();
    // The user is done (focus out): the typed date becomes the edit's. False
    // when it was no date; the old date came back and `refused` says so.
    bool finish();
    // The date was set from elsewhere, or Escape gave the typing up.
    void cancel();
    // Gives the typing up and brings back the date the edit had before it.
    void revert();
    // The user comes back to a refused text: it is shown as typed again, and
    // a digit typed into one of its parts replaces that part.
    void resume();
    bool isTyping() const { return m_entering; }
    // Whether the last digit filled its part and the edit moved on to the
    // next part by itself: a Tab pressed now means the move already made.
    bool movedOnByItself() const;
    // The part the last digit went into is closed: the next digit starts the
    // part the edit stands in.
    void closeOpenPart() { m_open = -1; }
    // The date and time typed so far, when the user is typing and it reads
    // as one; changes nothing, so that a save can take it mid-typing.
    bool typedDateTime(QDateTime *value) const { return m_entering && read(value); }
    // The parts as typed, in the display format.
    QString typedText() const;
    // The date and time the edit held when the typing began; invalid for a blank edit.
    QDateTime dateTimeBefore() const { return m_before; }

signals:
    // A refusal in words for the user, for the owner to show next to the edit.
    void refused(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A field of the display format (its letter and width) or literal text.
    struct FormatPart
    {
        QChar kind;
        int width;
        QString literal;
    };
    QVector<FormatPart> formatParts() const;
    // The kind and width of each part of the display format, in order; none
    // when the format is not all digits.
    QVector<QPair<QChar, int>> numericFields() const;
    bool isBlank() const;
    bool isSeparator(QChar c) const;
    void begin();
    bool read(QDateTime *value) const;
    // The date and the time the parts say, before they are one instant.
    bool readParts(QDate *date, QTime *time) const;
    // A local time summer time skips, in words, with the hour that does not exist.
    QString skippedTimeHint(const QString &typed) const;
    // Text put in other than by keys (an input method, a paste), typed
    // character by character as the keys would have typed it.
    void typeText(const QString &text);
    // The digits typed into a part, or the part as the edit shows it.
    QString sectionTyped(int section) const;
    QString hint(const QString &typed) const;
    QLineEdit *lineEdit() const;
    // BackSpace and Delete take characters out, separators too: from then
    // on the text is the user's own, typed and mended character by
    // character, and read by its runs of digits. Any typing can so be put
    // right by keys alone (the edit's own BackSpace stopped at a separator).
    bool mend(QKeyEvent *event);
    // A key handed to the line edit as it is, past the edit's reading of it.
    void typeFreely(QKeyEvent *event);
    // Shows the part of one digit that ends at `at` in the mended text as the
    // edit shows its parts, when its format gives it two.
    void padPartBefore(int at);
    // Back to the edit's own parts, showing its date.
    void stopMending();
    // The digits of each part of the mended text; false when it does not
    // hold each part once.
    bool mendedParts(QVector<QString> *parts) const;

    QDateTimeEdit *m_edit;
    bool m_entering = false;
    QDateTime m_before;
    // What was typed into one part of the format since the user began.
    struct SectionTyping
    {
        QString digits;
        // The digits replaced the whole part: only then do they stand for its value.
        bool whole = false;
        // Typed or stepped in: a further digit goes on from there.
        bool touched = false;
        // Typed before the user left the field: it still stands for the
        // part's value, but the next digit starts the part again.
        bool kept = false;
    };
    QVector<SectionTyping> m_sections;
    // The part the last digit went into, and the part the edit stood in
    // after it: the edit moves on by itself once the part could take no
    // further digit with the date it shows (a day of 3 in February), while
    // the user may go on typing the day meant (30, judged with the year and
    // month typed). -1 when a separator or another key closed the part.
    int m_open = -1;
    int m_movedTo = -1;
    // The text as the user mends it, once BackSpace or Delete was pressed.
    bool m_mending = false;
    QString m_mended;

    SectionTyping *typingAt(int section);
    // Whether the digit goes on the part the edit moved on from by itself.
    bool continuesOpenPart(QChar digit) const;
    // Whether the year, the month and the day were all typed.
    bool dateTyped() const;
};
