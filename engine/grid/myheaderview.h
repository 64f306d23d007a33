#pragma once

#include <QHeaderView>
#include <QPointer>

class QStandardItem;
class QStandardItemModel;

// A horizontal header that paints each section as its stack of header cells,
// so that a group heading shows as one cell across its child sections.
class MyHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    MyHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~MyHeaderView() override;

    void setModel(QAbstractItemModel *model) override;
    QStandardItemModel *cells() const { return m_cells; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private slots:
    void on_sectionResized(int logicalIndex);
    void on_sectionClicked(int logicalIndex);

private:
    QStandardItem *leafOf(int section) const;
    QList<QStandardItem *> leavesOf(QStandardItem *root) const;
    QSize cellSize(const QStandardItem *cell) const;

    QPointer<QStandardItemModel> m_cells;
    int m_hoverSection = -1;
    int m_clickedSection = -1;
};
