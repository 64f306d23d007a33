#pragma once

#include <QLayout>
#include <QPointer>

// The layout of a modal form's dialog, around the form's main panel: the
// panel's column lies at the top left and grows no larger than its controls
// can, the room left over stays below and to the right, as a main window
// keeps its central area. The column as the dialog's own layout would either
// cap the dialog at its controls' height or, capping nothing, spread the
// room above and below them. This layout caps nothing: the dialog keeps the
// size its form's mode gives, and its least size is the column's.
class CentralAreaLayout : public QLayout
{
public:
    explicit CentralAreaLayout(QLayout *column);
    ~CentralAreaLayout() override;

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
    void setGeometry(const QRect &rect) override;

private:
    QPointer<QLayout> m_column;
};
