#pragma once

#include "grid/column.h"

// Shows one or more clickable links per cell, built from the cell's value: a
// text, or a list of texts or of {text, value} maps.
class LinkColumn : public Column
{
    Q_OBJECT
public:
    LinkColumn();

    void cellClicked(int row, int column) override;
    QWidget *createCellWidget(QTableWidget *table, int row, int column, const QVariant &value) override;

signals:
    void editItem(QString text);

public slots:
    void raiseClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeLink(QTableWidget *table, int index, const QString &key, QString text);
};
