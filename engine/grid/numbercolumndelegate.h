#pragma once

#include "grid/columndelegate.h"
#include "grid/fittednumbers.h"

class NumberColumn;

// Edits a number in a line edit that accepts only what the number type
// allows, and writes it back formatted as the column shows it.
class NumberColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    // The column's settings are taken now; later changes reach the next grid initialisation.
    explicit NumberColumnDelegate(NumberColumn *column);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    QString refusal(QWidget *editor) const override;
    // A number too wide for its cell shows that it does not fit, and its whole value on hover.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

protected:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QString format(const QString &text) const;
    // The cell's option with its text as it shows at the cell's width.
    QStyleOptionViewItem fittedCell(const QStyleOptionViewItem &option, const QModelIndex &index, QString *whole) const;

    int m_precision;
    int m_decimalDigits;
    int m_decimalScale;
    bool m_displayEmptyForZero;
    int m_numberType;
    mutable FittedNumbers m_fitted;
};
