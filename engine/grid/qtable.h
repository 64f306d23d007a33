#pragma once

#include <QTableWidget>

class QTimer;

// The table widget behind Table: wheel notches glide the view instead of
// jumping, and every vertical scroll announces the rows that came into view.
class QTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit QTable(QWidget *parent = nullptr);

    // The rows in view: first, and one past the last.
    void visibleRows(int *first, int *last) const;

signals:
    void refreshTableItemAsy(int firstRowIndex, int lastRowIndex);
    // Sent at once whenever the rows in view may have moved (scroll, resize,
    // row heights), before the cell widgets are laid out again.
    void rowsInViewMoved();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateEditorGeometries() override;
    void showEvent(QShowEvent *event) override;

private slots:
    void modifySliderPosition();

private:
    QTimer *m_scrollTimer;
    int m_scrollTicks = 0;
    int m_scrollStep = 0;
};
