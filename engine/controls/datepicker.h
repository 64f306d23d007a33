/*
 * Declares DatePicker, a Widget whose IsMondayFirst property sets the first column of the week and
 * whose public slots let scripts read and set the date, colour single days and subscribe to
 * OnChange. The inner table, boxes and labels are exposed through accessors.
 */
#pragma once

#include "ui/widget.h"

#include <QDate>
#include <QMap>

class QComboBox;
class QLabel;
class QTableWidget;
class QVBoxLayout;

// An always-open month calendar with the Chinese lunar date of the selected day.
class DatePicker : public Widget
{
    Q_OBJECT
    Q_PROPERTY(bool IsMondayFirst READ get_IsMondayFirst WRITE set_IsMondayFirst)
public:
    DatePicker();
    ~DatePicker() override;

    void initialize() override;

    bool get_IsMondayFirst() const { return m_mondayFirst; }
    // Only stores the choice; the columns change at the next refresh.
    void set_IsMondayFirst(bool value) { m_mondayFirst = value; }

    static QString weekdayName(int weekday);
    static QString monthLengthName(int year, int month);

    QTableWidget *dayTable() const { return m_dayTable; }
    QComboBox *yearBox() const { return m_yearBox; }
    QComboBox *monthBox() const { return m_monthBox; }
    // By object name, such as datePickerDayLabel; empty for a name no label has.
    QString labelText(const char *name) const;
    void refresh();

signals:
    // Carries the picker's own script value to each subscriber.
    void OnChange(QScriptValue sender);

public slots:
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);
    QVariant getDate() const;
    void setDate(const QVariant &value);
    void setElementColor(const QVariant &date, const QString &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void raiseChange();

private slots:
    void onLeftButtonClicked();
    void onRightButtonClicked();
    void onTableCellClicked(int row, int column);
    void onYearBoxChanged(int index);
    void onMonthBoxChanged(int index);

private:
    void buildTopBar();
    void buildInfoPanel();
    void buildDayTable();
    void updateInfoLabels();
    // The day number's column keeps room for the widest day of any month.
    void reserveDayWidth();
    void moveTo(const QDate &date);
    void markKeyboard(bool focused);

    // Colour names by day, keyed in yyyy-MM-dd text, kept across months so refresh can repaint
    // them.
    QMap<QString, QString> m_dayColors;
    QWidget *m_mainWidget;
    QWidget *m_topWidget;
    QWidget *m_middleWidget;
    QWidget *m_bottomWidget;
    QVBoxLayout *m_mainLayout;
    QComboBox *m_monthBox = nullptr;
    QComboBox *m_yearBox = nullptr;
    QTableWidget *m_dayTable = nullptr;
    QLabel *m_monthLabel = nullptr;
    QLabel *m_weekLabel = nullptr;
    QLabel *m_dayLabel = nullptr;
    QLabel *m_lunarYearLabel = nullptr;
    QLabel *m_lunarDayLabel = nullptr;
    // The chosen day; the view, the boxes and the labels are all drawn from it.
    QDate m_date;
    bool m_mondayFirst = false;
};
