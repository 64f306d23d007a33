/*
 * Builds the header tree from the declared columns and gives it out only through data() under
 * Qt::UserRole. As a table the model has no rows and one column per leaf, so a view counts its
 * sections by columnCount.
 */
#include "grid/headerviewmodel.h"

#include "grid/column.h"

HeaderViewModel::HeaderViewModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

HeaderViewModel::~HeaderViewModel() = default;

void HeaderViewModel::build(const ColumnCollection &declaredColumns)
{
    beginResetModel();
    m_cells.clear();
    // The clearing and the recount happen inside the reset, so views never see the old tree with
    // the new count.
    m_leafCount = 0;
    QList<QStandardItem *> row;
    for (const QPointer<Column> &column : declaredColumns) {
        if (!column)
            continue;
        auto *item = new QStandardItem(column->get_Caption());
        for (const QPointer<Column> &child : column->children()) {
            if (child)
                item->appendRow(new QStandardItem(child->get_Caption()));
        }
        // A heading whose child columns were all freed heads nothing.
        if (item->rowCount() == 0 && !column->children().isEmpty()) {
            delete item;
            continue;
        }
        // For example, a heading with three living children adds 3 leaves, while a column without
        // children adds 1.
        m_leafCount += item->rowCount() > 0 ? item->rowCount() : 1;
        row.append(item);
    }
    if (!row.isEmpty())
        m_cells.appendRow(row);
    endResetModel();
}

int HeaderViewModel::rowCount(const QModelIndex &) const
{
    // The model carries only the header's shape, never cell rows.
    return 0;
}

int HeaderViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_leafCount;
}

QVariant HeaderViewModel::data(const QModelIndex &, int role) const
{
    // Every index gives the same tree under Qt::UserRole, and any other role gives an invalid
    // value.
    if (role == Qt::UserRole)
        return QVariant::fromValue(static_cast<QAbstractItemModel *>(const_cast<QStandardItemModel *>(&m_cells)));
    return QVariant();
}
