/*
 * Declares a grid column whose cells are button bars, with script properties for icons, hints and
 * opacity, and a click signal that scripts subscribe to.
 */
#pragma once

#include "grid/column.h"

#include <QPointer>

// The same small bar of icon buttons in every row (edit, delete and the
// like); reports which button of which row was clicked.
class RowOperationColumn : public Column
{
    Q_OBJECT
    Q_PROPERTY(QVariantList ButtonIcons READ get_ButtonIcons WRITE set_ButtonIcons)
    Q_PROPERTY(QVariantList ButtonHints READ get_ButtonHints WRITE set_ButtonHints)
    Q_PROPERTY(qreal ButtonOpacity READ get_ButtonOpacity WRITE set_ButtonOpacity)
public:
    RowOperationColumn();

    QWidget *createCellWidget(QTableWidget *table, int row, int column, const QVariant &value) override;

    QVariantList get_ButtonIcons() const { return m_buttonIcons; }
    void set_ButtonIcons(const QVariantList &value) { m_buttonIcons = value; }
    QVariantList get_ButtonHints() const { return m_buttonHints; }
    void set_ButtonHints(const QVariantList &value) { m_buttonHints = value; }
    qreal get_ButtonOpacity() const { return m_buttonOpacity; }
    // Opacity is clamped into 0..1: 1.5 is stored as 1.0 and -0.2 as 0.0.
    void set_ButtonOpacity(qreal value) { m_buttonOpacity = qBound(0.0, value, 1.0); }

signals:
    void onButtonClick(QScriptValue sender, QScriptValue e);

public slots:
    void add_ButtonClick(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseButtonClick();

private:
    // The table that createCellWidget last built a bar for; raiseButtonClick maps the clicked bar
    // back to a cell in it.
    QPointer<QTableWidget> m_table;
    QVariantList m_buttonIcons;
    QVariantList m_buttonHints;
    qreal m_buttonOpacity = 0.5;
};
