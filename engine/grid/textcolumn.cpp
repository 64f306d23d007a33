/*
 * Gives text cells a TextColumnDelegate editor and string items.
 */
#include "grid/textcolumn.h"

#include "grid/textcolumndelegate.h"

#include <QTableWidgetItem>

void TextColumn::createDelegate(int columnIndex)
{
    installDelegate(new TextColumnDelegate(this), columnIndex);
}

TextColumn::TextColumn() = default;

QTableWidgetItem *TextColumn::createItem(const QVariant &value)
{
    // Only '\n' is removed, so "a\r\nb" shows as "a\rb".
    return new QTableWidgetItem(value.toString().remove(QLatin1Char('\n')));
}
