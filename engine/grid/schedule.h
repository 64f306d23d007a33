#pragma once

#include "grid/table.h"

#include <QDate>
#include <QList>
#include <QPointer>

class QLabel;
class ScheduleItem;

// A calendar laid out on a Table: seven day columns, and one row per week of
// a month (month view) or a single week row. A one-line text in a day that
// is wider than the day's cell ends in "…" at the cell's edge, and shows
// whole as the text's hint; a chosen day is tinted lightly, so that the
// coloured texts of a day stay readable on it.
class Schedule : public Table
{
    Q_OBJECT
    Q_PROPERTY(int ScheduleType READ get_ScheduleType WRITE set_ScheduleType)
    Q_PROPERTY(QDate Date READ get_Date WRITE set_Date)
    Q_PROPERTY(bool IsMondayFirst READ get_IsMondayFirst WRITE set_IsMondayFirst)
    Q_PROPERTY(int ItemCount READ get_ItemCount)
public:
    Schedule();

    int get_ScheduleType() const { return m_scheduleType; }
    void set_ScheduleType(int value) { m_scheduleType = value; }
    QDate get_Date() const { return m_date; }
    void set_Date(const QDate &value);
    bool get_IsMondayFirst() const { return m_mondayFirst; }
    void set_IsMondayFirst(bool value) { m_mondayFirst = value; }
    int get_ItemCount() const;

public slots:
    void addScheduleItem(ScheduleItem *item);
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isMonthView() const { return m_scheduleType == 1; }
    void elideLater();
    void elideLabels();
    void elideLabel(QLabel *label);
    void elideLabel(QLabel *label, QWidget *cell, int cellWidth);
    int startColumn() const;

    int m_scheduleType = 1;
    QDate m_date;
    bool m_mondayFirst = false;
    // The script owns the items until they are placed, the table afterwards:
    // either may delete one while it is still listed here.
    QList<QPointer<ScheduleItem>> m_items;
    bool m_elidePending = false;
};
