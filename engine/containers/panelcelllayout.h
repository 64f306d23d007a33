#pragma once

#include <QLayout>

class QGridLayout;

// The cell a box panel puts a nested panel's layout in: a 3 x 3 grid whose
// empty rows and columns, given stretch, push the panel to one side. A plain
// QLayout in the chain of layouts rather than a QGridLayout: a nested layout
// without spacing of its own asks its parent, and a grid asks its own parent
// once for each direction, so panels nested N deep asked 2^N times. This
// layout asks once; the grid inside it only computes the geometry.
class PanelCellLayout : public QLayout
{
    Q_OBJECT
public:
    explicit PanelCellLayout(QLayout *content);
    ~PanelCellLayout() override;

    // The grid that places the content (row 1, column 1).
    QGridLayout *grid() const { return m_grid; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    // The grid takes this layout's margins, which the tool-bar rule sets.
    void syncMargins() const;

    QGridLayout *m_grid;
};
