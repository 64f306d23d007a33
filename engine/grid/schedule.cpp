#include "grid/schedule.h"

#include "grid/qtable.h"
#include "grid/scheduleitem.h"

#include <QLocale>

namespace {

const int DaysPerWeek = 7;

} // namespace

Schedule::Schedule()
    : m_date(QDate::currentDate())
{
}

void Schedule::set_Date(const QDate &value)
{
    m_date = value;
    m_items.clear();
}

int Schedule::get_ItemCount() const
{
    if (!isMonthView())
        return DaysPerWeek;
    // An invalid date has no month: nothing to show.
    return m_date.isValid() ? m_date.daysInMonth() : 0;
}

void Schedule::addScheduleItem(ScheduleItem *item)
{
    if (item)
        m_items.append(item);
}

int Schedule::startColumn() const
{
    if (!isMonthView() || !m_date.isValid())
        return 0;
    const int dayOfWeek = QDate(m_date.year(), m_date.month(), 1).dayOfWeek();
    return m_mondayFirst ? dayOfWeek - 1 : dayOfWeek % DaysPerWeek;
}

void Schedule::refresh()
{
    const int count = get_ItemCount();
    // Items placed by the last refresh live in the cells that the clear
    // below deletes: those placed again are taken out first.
    const int reused = qMin(count, m_items.size());
    for (int i = 0; i < reused; ++i)
        takeOutItem(m_items.at(i));

    clear();
    QTable *table = innerTable();
    table->setColumnCount(DaysPerWeek);
    const int start = startColumn();
    table->setRowCount(isMonthView() ? (start + count + DaysPerWeek - 1) / DaysPerWeek : 1);

    QStringList headers;
    const QLocale locale;
    for (int column = 1; column <= DaysPerWeek; ++column) {
        const int day = m_mondayFirst ? column : (column == 1 ? 7 : column - 1);
        headers.append(locale.dayName(day, QLocale::LongFormat));
    }
    table->setHorizontalHeaderLabels(headers);

    // A script may hand over fewer items than the days shown (or free some):
    // only the items that exist are placed.
    int row = 0;
    int column = start;
    for (int i = 0; i < reused; ++i) {
        ScheduleItem *item = m_items.at(i);
        if (item) {
            item->ensureInitialized();
            placeItem(row, column, item);
        }
        if (++column == DaysPerWeek) {
            column = 0;
            ++row;
        }
    }
}
