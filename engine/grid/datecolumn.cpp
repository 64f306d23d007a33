#include "grid/datecolumn.h"

#include "grid/datecolumndelegate.h"

#include <QDate>
#include <QTableWidgetItem>

void DateColumn::createDelegate(int columnIndex)
{
    installDelegate(new DateColumnDelegate(this), columnIndex);
}

DateColumn::DateColumn() = default;

QTableWidgetItem *DateColumn::createItem(const QVariant &value)
{
    // An empty or unreadable value shows an empty cell, never a date the data does not hold.
    const QDate date = value.toDate();
    if (get_TextAlign() == 0)
        set_TextAlign(10);
    return new QTableWidgetItem(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
}
