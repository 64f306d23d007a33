#include "grid/datetimecolumn.h"

#include "grid/datetimecolumndelegate.h"

#include <QDateTime>
#include <QTableWidgetItem>

void DateTimeColumn::createDelegate(int columnIndex)
{
    installDelegate(new DateTimeColumnDelegate(this), columnIndex);
}

DateTimeColumn::DateTimeColumn() = default;

QTableWidgetItem *DateTimeColumn::createItem(const QVariant &value)
{
    // An empty or unreadable value shows an empty cell, never a time the data does not hold.
    const QDateTime time = value.toDateTime();
    if (get_TextAlign() == 0)
        set_TextAlign(10);
    return new QTableWidgetItem(time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
}
