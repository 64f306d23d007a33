#pragma once

#include <QAbstractTableModel>
#include <QStandardItemModel>

class ColumnCollection;

// The model of the two-row header: the header cells as a tree, one top item
// per declared column with one child per child column. Views find the tree
// under Qt::UserRole.
class HeaderViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit HeaderViewModel(QObject *parent = nullptr);
    ~HeaderViewModel() override;

    void build(const ColumnCollection &declaredColumns);
    QStandardItemModel *cells() { return &m_cells; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStandardItemModel m_cells;
    int m_leafCount = 0;
};

Q_DECLARE_METATYPE(QAbstractItemModel *)
