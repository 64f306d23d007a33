/*
 * Builds one bar of icon buttons per row as that row's cell widget, and turns a click on any
 * button into a script event. createCellWidget also puts a plain item under the bar, tinted with
 * the owning grid's row background, and remembers the table. Each push button carries its index as
 * a dynamic property. raiseButtonClick climbs from the clicked button to the bar and asks the
 * table which cell holds it. It then makes that cell current and emits onButtonClick with row,
 * column, button index, button and row data, which add_ButtonClick hands to script functions.
 */
#include "grid/rowoperationcolumn.h"

#include "containers/toolbar.h"
#include "controls/button.h"
#include "grid/datagrid.h"
#include "grid/grideventargs.h"
#include "grid/qdatagrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Where a button stands in its bar, counted from 0 in the order of ButtonIcons.
const char *const kButtonIndex = "veskButtonIndex";

} // namespace

RowOperationColumn::RowOperationColumn()
{
    // These cells hold buttons, not values, so the column is never sorted and its cells are not
    // edited.
    set_AllowSort(false);
    set_IsReadOnly(true);
}

QWidget *RowOperationColumn::createCellWidget(QTableWidget *table, int row, int column, const QVariant &)
{
    m_table = table;
    auto *item = new QTableWidgetItem;
    // With no owning grid, or an empty colour name, the item keeps the table's own background.
    const QString background = owningGrid() ? owningGrid()->rowBackground(row, this) : QString();
    if (!background.isEmpty())
        item->setBackground(QColor(background));
    table->setItem(row, column, item);

    auto *bar = new ToolBar;
    bar->setEngine(engine());
    bar->set_VAlign(4);
    bar->set_Opcity(m_buttonOpacity);
    for (int i = 0; i < m_buttonIcons.size(); ++i) {
        auto *button = new Button;
        button->setEngine(engine());
        button->set_Width(27);
        button->set_Height(27);
        button->set_Icon(m_buttonIcons.at(i).toString());
        button->set_CursorType(1);
        // Hints pair with icons by index, so a shorter hint list leaves the last buttons bare: 3
        // icons and 1 hint give only button 0 a hint.
        if (i < m_buttonHints.size())
            button->set_Hint(m_buttonHints.at(i).toString());
        // raiseButtonClick reads this index back from the sender to tell which button of the bar
        // was pressed.
        button->pushButton()->setProperty(kButtonIndex, i);
        connect(button->pushButton(), &QPushButton::clicked, this, &RowOperationColumn::raiseButtonClick);
        bar->addControl(button);
    }
    bar->ensureInitialized();
    QWidget *widget = bar->widget();
    widget->setObjectName(QStringLiteral("RowOperationColumnToolBar"));
    // The id selector makes only the bar itself transparent, so the item's row background shows
    // between the buttons while the buttons keep their own look.
    widget->setStyleSheet(QStringLiteral("QWidget#RowOperationColumnToolBar{background:transparent;}"));
    bar->barLayout()->setSpacing(0);
    return widget;
}

void RowOperationColumn::raiseButtonClick()
{
    auto *pushButton = qobject_cast<QWidget *>(sender());
    DataGrid *grid = owningGrid();
    // The table is held by QPointer: once the table is deleted it reads null and the click is
    // dropped.
    if (!pushButton || !grid || !m_table)
        return;
    // The bar is the cell widget: the child of the table's viewport that holds the button.
    QWidget *bar = pushButton;
    while (bar->parentWidget() && bar->parentWidget() != m_table->viewport())
        bar = bar->parentWidget();
    // The bar's parent is the viewport, so its position is already in viewport coordinates, which
    // indexAt expects.
    const QModelIndex index = m_table->indexAt(bar->pos());
    const int row = index.row();
    const int column = index.column();
    // The clicked row becomes current before the event, so a handler that reads the current cell
    // sees this row.
    m_table->setCurrentCell(row, column);
    RowOperationColumnButtonClickEventArgs args(this);
    args.setEngine(engine());
    args.setRowIndex(row);
    args.setColumn(grid->leafColumn(column));
    args.set_ButtonIndex(pushButton->property(kButtonIndex).toInt());
    args.setButton(ControlUserData::controlOf(pushButton));
    args.setRowData(grid->findRowData(row));
    emit onButtonClick(scriptValue(), args.scriptValue());
}

void RowOperationColumn::add_ButtonClick(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(onButtonClick(QScriptValue, QScriptValue)), receiver, function);
}
