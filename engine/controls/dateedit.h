#pragma once

#include "controls/texteditbase.h"

#include <QDateTime>
#include <QPointer>

class DateTyping;
class QDateEdit;

// A date input with a calendar pop-up. Its text is the date in its display
// format; a blank edit has no date and reads as null.
class DateEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ get_DisplayFormat WRITE set_DisplayFormat)
public:
    DateEdit();
    ~DateEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;
    QString typingRefusal() const override;
    void commitTyping() override;
    QVariant committedValue() override;

    QString get_DisplayFormat() const { return m_displayFormat; }
    void set_DisplayFormat(const QString &value);

    QDateEdit *dateEdit() const { return m_dateEdit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void raiseTextChanged();
    void sayRefused(const QString &hint);

private:
    bool isBlank() const;
    // A text in the format the field shows, else in the one it was given.
    QDate readDate(const QString &text) const;

    QDateEdit *m_dateEdit;
    // Goes with the date edit, which also owns this control.
    QPointer<DateTyping> m_typing;
    QString m_displayFormat = QStringLiteral("yyyy-MM-dd");
    // What the field shows and reads: the display format without a time of day.
    QString m_shownFormat = QStringLiteral("yyyy-MM-dd");
    bool m_changeCheckArmed = true;
};
