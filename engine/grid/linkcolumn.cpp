/*
 * A read-only, unsortable grid column whose cells hold link buttons instead of text.
 * createCellWidget() puts a plain item in the cell for its background and returns one link, or a
 * row of links for a list value; each link keeps its index, key and text in its Tag. A link's
 * click reaches raiseClick(), which climbs from the link to the cell widget, makes that cell
 * current and raises OnClick with the row, column, row data and the link. A click beside the links
 * only moves the current cell.
 */
#include "grid/linkcolumn.h"

#include "controls/linkbutton.h"
#include "grid/datagrid.h"
#include "grid/grideventargs.h"
#include "grid/qdatagrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTableWidget>

namespace {

// Names the outer widget of each cell, so raiseClick can climb from a link up to the widget placed
// in the table.
const char *const kCellWidgetName = "LinkColumnWidget";

} // namespace

LinkColumn::LinkColumn()
{
    set_AllowSort(false);
    set_IsReadOnly(true);
}

void LinkColumn::cellClicked(int row, int column)
{
    // A click beside the links only moves the current cell.
    if (DataGrid *grid = owningGrid())
        grid->setCurrentCell(row, column);
}

QWidget *LinkColumn::makeLink(QTableWidget *table, int index, const QString &key, QString text)
{
    // An empty text makes no link, and a list element with one is simply skipped.
    if (text.isEmpty())
        return nullptr;
    // Line breaks become spaces so that a link stays on a single line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto *link = new LinkButton;
    link->setEngine(engine());
    // The tag records the link's place in the list, its key (a map element's "value") and the text
    // it shows.
    link->set_Tag(QVariantMap {
        { QStringLiteral("index"), index }, { QStringLiteral("key"), key }, { QStringLiteral("value"), text } });
    link->set_Text(text);
    link->set_HAlign(40);
    link->set_TextAlign(get_TextAlign());
    link->ensureInitialized();
    link->set_CursorType(1);
    link->set_FontSize(int(table->font().pointSizeF()));
    connect(link, &Widget::OnClick, this, &LinkColumn::raiseClick);
    return link->widget();
}

QWidget *LinkColumn::createCellWidget(QTableWidget *table, int row, int column, const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    // The item is set even for an invalid value, so an empty cell still takes the row's
    // background.
    const QString background = owningGrid() ? owningGrid()->rowBackground(row, this) : QString();
    if (!background.isEmpty())
        item->setBackground(QColor(background));
    table->setItem(row, column, item);
    if (!value.isValid())
        return nullptr;
    QWidget *cell = nullptr;
    const QVariantList list = value.toList();
    // A non-list gives one link from its string, a one-element list gives one link from that
    // element, and any longer list gives a row. For example, [{value: "7", text: "Ann"}, "Bob"]
    // gives two links: the first with key "7" and text "Ann", the second with an empty key and
    // text "Bob".
    if (value.type() != QVariant::List) {
        cell = makeLink(table, 0, QString(), value.toString());
    } else if (list.size() == 1) {
        const QVariant element = list.first();
        cell = element.type() == QVariant::Map
            ? makeLink(table, 0, element.toMap().value(QStringLiteral("value")).toString(),
                element.toMap().value(QStringLiteral("text")).toString())
            : makeLink(table, 0, QString(), element.toString());
    } else {
        cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setMargin(0);
        layout->setSpacing(3);
        layout->setContentsMargins(0, 0, 1, 0);
        layout->setSizeConstraint(QLayout::SetMinimumSize);
        layout->setAlignment(cellAlignment());
        for (int i = 0; i < list.size(); ++i) {
            const QVariant element = list.at(i);
            const QVariantMap map = element.toMap();
            QWidget *link = element.type() == QVariant::Map
                ? makeLink(table, i, map.value(QStringLiteral("value")).toString(),
                    map.value(QStringLiteral("text")).toString())
                : makeLink(table, i, QString(), element.toString());
            if (link)
                layout->addWidget(link);
        }
        // Only the multi-link widget is filtered, for the masking on Move.
        cell->installEventFilter(this);
    }
    if (cell)
        cell->setObjectName(QLatin1String(kCellWidgetName));
    return cell;
}

bool LinkColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Links never draw outside their column.
    if (event->type() == QEvent::Move) {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            widget->setMask(QRegion(0, 0, get_Width() - 5, 30));
    }
    return Column::eventFilter(watched, event);
}

void LinkColumn::raiseClick()
{
    auto *link = qobject_cast<LinkButton *>(sender());
    DataGrid *grid = owningGrid();
    if (!link || !link->widget() || !grid)
        return;
    // The tag is read before the current cell moves and written back after, so the handler reads
    // the tag the link had when it was clicked.
    const QVariant tag = link->get_Tag();
    QWidget *cell = link->widget();
    while (cell && cell->objectName() != QLatin1String(kCellWidgetName))
        cell = cell->parentWidget();
    if (!cell)
        return;
    QTableWidget *table = grid->tableWidget();
    // The cell widget's position locates its row and column in the table.
    const QModelIndex index = table->indexAt(cell->pos());
    const int row = index.row();
    const int column = index.column();
    table->setCurrentCell(row, column);
    link->set_Tag(tag);
    // The current cell moves even when no script handles the click.
    if (!hasClickHandler())
        return;
    // The arguments live on the stack for this one emit only.
    LinkColumnClickEventArgs args(this);
    args.setEngine(engine());
    args.setRowIndex(row);
    args.set_ColumnIndex(column);
    args.setColumn(grid->leafColumn(column));
    args.setRowData(grid->findRowData(row));
    args.setButton(link);
    emit OnClick(scriptValue(), args.scriptValue());
}
