#include "grid/textcolumn.h"

#include <QTableWidgetItem>

TextColumn::TextColumn() = default;

QTableWidgetItem *TextColumn::createItem(const QVariant &value)
{
    return new QTableWidgetItem(value.toString().remove(QLatin1Char('\n')));
}
