/*
 * Describes one data-grid column (its bound fields, colours, alignment, editing flags and summary)
 * as Qt properties that scripts can read and set, plus virtual hooks a subclass overrides to build
 * its own delegate, items, cell widgets, cell values and edit results. Scripts attach handlers
 * through the add_/remove_ slots, and a count of attached handlers lets the column skip raising
 * OnChange or OnClick when nobody listens. The grid that takes a column registers itself through
 * setOwningGrid, which stores both the C++ grid and the script value returned by OwningGrid.
 * Columns and their children are held through QPointer, so a destroyed column reads back as null
 * rather than as a dangling pointer.
 */
#pragma once

#include "core/control.h"

#include <QList>
#include <QPointer>
#include <QScriptValue>
#include <QVariant>

class Column;
class ColumnDelegate;
class DataGrid;
class QTableWidget;
class QTableWidgetItem;

// Ordered list of columns in insertion order. It owns none of them: a column's
// Qt parent (the grid that took it) is its only owner.
class ColumnCollection : public QList<QPointer<Column>>
{
public:
    // Scans the list, whose entries may be null QPointers once a column is destroyed.
    int indexOfColumn(const Column *column) const;
};

// One column of a data grid: which field it shows, how, and the factory of
// its cells. A column with children is a group heading of a two-row header.
class Column : public Control
{
    Q_OBJECT
    Q_PROPERTY(int Width READ get_Width WRITE set_Width)
    Q_PROPERTY(int SummaryKind READ get_SummaryKind WRITE set_SummaryKind)
    Q_PROPERTY(int ResizeMode READ get_ResizeMode WRITE set_ResizeMode)
    Q_PROPERTY(int CursorType READ get_CursorType WRITE set_CursorType)
    Q_PROPERTY(int HeaderAlign READ get_HeaderAlign WRITE set_HeaderAlign)
    Q_PROPERTY(int TextAlign READ get_TextAlign WRITE set_TextAlign)
    Q_PROPERTY(int TextVAlign READ get_TextVAlign WRITE set_TextVAlign)
    Q_PROPERTY(int MaxLength READ get_MaxLength WRITE set_MaxLength)
    Q_PROPERTY(bool IsTabStop READ get_IsTabStop WRITE set_IsTabStop)
    Q_PROPERTY(bool IsVisible READ get_IsVisible WRITE set_IsVisible)
    Q_PROPERTY(bool IsReadOnly READ get_IsReadOnly WRITE set_IsReadOnly)
    Q_PROPERTY(bool IsEnabled READ get_IsEnabled WRITE set_IsEnabled)
    Q_PROPERTY(bool AllowSort READ get_AllowSort WRITE set_AllowSort)
    Q_PROPERTY(QString DataField READ get_DataField WRITE set_DataField)
    Q_PROPERTY(QString DisplayField READ get_DisplayField WRITE set_DisplayField)
    Q_PROPERTY(QString TextColorField READ get_TextColorField WRITE set_TextColorField)
    Q_PROPERTY(QString Caption READ get_Caption WRITE set_Caption)
    Q_PROPERTY(QString SummaryText READ get_SummaryText WRITE set_SummaryText)
    Q_PROPERTY(QString TextColor READ get_TextColor WRITE set_TextColor)
    Q_PROPERTY(QString BackColor READ get_BackColor WRITE set_BackColor)
    Q_PROPERTY(QString HeaderTextColor READ get_HeaderTextColor WRITE set_HeaderTextColor)
    Q_PROPERTY(bool IsHeaderUnderline READ get_IsHeaderUnderline WRITE set_IsHeaderUnderline)
    Q_PROPERTY(QString ReportField READ get_ReportField WRITE set_ReportField)
    Q_PROPERTY(QVariant SummaryValue READ get_SummaryValue)
    Q_PROPERTY(QScriptValue OwningGrid READ get_OwningGrid)
public:
    Column();
    ~Column() override;

    virtual void cellClicked(int row, int column);
    // Virtual, unlike the other property accessors, so a subclass can redefine how the length is
    // read and stored.
    virtual int get_MaxLength() const { return m_maxLength; }
    virtual void set_MaxLength(int value) { m_maxLength = value; }
    // The index is the table column the delegate serves, the same one installDelegate takes to set
    // it on the grid's table.
    virtual void createDelegate(int columnIndex);
    virtual QVariant cellValue(int row, int column);
    // The fields an edit of the cell writes into its row map.
    virtual QVariantMap cellChanges(int row, int column);
    // The names of those fields.
    virtual QStringList editedFields() const { return { fieldKey() }; }
    // Receives the cell's value already read, so a subclass can build a widget showing it without
    // going back to the row.
    virtual QWidget *createCellWidget(QTableWidget *table, int row, int column, const QVariant &value);
    virtual QTableWidgetItem *createItem(const QVariant &value);

    // Both forms of the grid are kept: the pointer for C++ callers, the script value for the
    // OwningGrid property.
    void setOwningGrid(const QScriptValue &gridValue, DataGrid *grid);
    DataGrid *owningGrid() const;
    const QList<QPointer<Column>> &children() const { return m_children; }
    // Takes the row after and before the edit, so handlers can compare the two.
    void raiseChange(const QVariantMap &newRow, const QVariantMap &oldRow);
    // A count above zero means at least one add_Change call is still unmatched by remove_Change.
    bool hasChangeHandler() const { return m_changeHandlers > 0; }
    void raiseDoubleClick();
    Qt::Alignment cellAlignment() const;
    // Not a property setter: to scripts SummaryValue is read-only, and only C++ code stores it.
    void setSummaryValue(const QVariant &value) { m_summaryValue = value; }
    // DisplayField when set, else DataField: where the row value of the column lives.
    QString fieldKey() const;

    int get_Width() const { return m_width; }
    void set_Width(int value) { m_width = value; }
    int get_SummaryKind() const { return m_summaryKind; }
    void set_SummaryKind(int value) { m_summaryKind = value; }
    int get_ResizeMode() const { return m_resizeMode; }
    void set_ResizeMode(int value) { m_resizeMode = value; }
    int get_CursorType() const { return m_cursorType; }
    void set_CursorType(int value) { m_cursorType = value; }
    int get_HeaderAlign() const { return m_headerAlign; }
    void set_HeaderAlign(int value) { m_headerAlign = value; }
    int get_TextAlign() const { return m_textAlign; }
    void set_TextAlign(int value) { m_textAlign = value; }
    int get_TextVAlign() const { return m_textVAlign; }
    void set_TextVAlign(int value) { m_textVAlign = value; }
    bool get_IsTabStop() const { return m_tabStop; }
    void set_IsTabStop(bool value) { m_tabStop = value; }
    bool get_IsVisible() const { return m_visible; }
    // Defined out of line, unlike the other flag setters, so changing visibility may do more than
    // store the flag.
    void set_IsVisible(bool value);
    bool get_IsReadOnly() const { return m_readOnly; }
    void set_IsReadOnly(bool value) { m_readOnly = value; }
    bool get_IsEnabled() const { return m_enabled; }
    void set_IsEnabled(bool value) { m_enabled = value; }
    bool get_AllowSort() const { return m_allowSort; }
    void set_AllowSort(bool value) { m_allowSort = value; }
    QString get_DataField() const { return m_dataField; }
    void set_DataField(const QString &value) { m_dataField = value; }
    QString get_DisplayField() const { return m_displayField; }
    void set_DisplayField(const QString &value) { m_displayField = value; }
    QString get_TextColorField() const { return m_textColorField; }
    void set_TextColorField(const QString &value) { m_textColorField = value; }
    QString get_Caption() const { return m_caption; }
    void set_Caption(const QString &value) { m_caption = value; }
    QString get_SummaryText() const { return m_summaryText; }
    // Also out of line, so setting the text may do more than store it.
    void set_SummaryText(const QString &value);
    QString get_TextColor() const { return m_textColor; }
    void set_TextColor(const QString &value) { m_textColor = value; }
    QString get_BackColor() const { return m_backColor; }
    void set_BackColor(const QString &value) { m_backColor = value; }
    QString get_HeaderTextColor() const { return m_headerTextColor; }
    void set_HeaderTextColor(const QString &value) { m_headerTextColor = value; }
    bool get_IsHeaderUnderline() const { return m_headerUnderline; }
    void set_IsHeaderUnderline(bool value) { m_headerUnderline = value; }
    QString get_ReportField() const { return m_reportField; }
    void set_ReportField(const QString &value) { m_reportField = value; }
    QVariant get_SummaryValue() const;
    // Stays undefined until setOwningGrid is called.
    QScriptValue get_OwningGrid() const { return m_owningGridValue; }

signals:
    // Arguments are script values, so handlers receive objects they can use directly.
    void OnChange(QScriptValue sender, QScriptValue e);
    void OnClick(QScriptValue sender, QScriptValue e);
    void OnDoubleClick(QScriptValue sender);

public slots:
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);
    void add_Click(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Click(const QScriptValue &receiver, const QScriptValue &function);
    void add_DoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_DoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    // A slot, so scripts can build a group heading by adding child columns to it.
    void addChild(Column *child);

protected:
    // Protected so only subclasses can skip click work when no script listens.
    bool hasClickHandler() const { return m_clickHandlers > 0; }
    // Gives the delegate the owning grid and sets it on the grid's table column.
    void installDelegate(ColumnDelegate *delegate, int columnIndex);

private:
    // Non-owning: a destroyed child shows up here as a null pointer, which readers of children()
    // must allow for.
    QList<QPointer<Column>> m_children;
    // Becomes null by itself once the grid object is destroyed.
    QPointer<DataGrid> m_owningGrid;
    // Handlers are counted: removing one of several keeps the event raised.
    int m_clickHandlers = 0;
    // Raised or lowered by add_Change and remove_Change; adding the same handler twice counts
    // twice.
    int m_changeHandlers = 0;
    // Built from an empty literal, so this is an empty but non-null QString, whereas the
    // default-constructed strings below (m_caption and the others) start out null.
    QString m_dataField = QLatin1String("");
    QString m_textColorField = QLatin1String("");
    QString m_displayField = QLatin1String("");
    QString m_caption;
    QString m_summaryText;
    QString m_reportField;
    // Colours are kept as strings in "#rrggbb" form: white behind, black text.
    QString m_backColor = QStringLiteral("#ffffff");
    QString m_textColor = QStringLiteral("#000000");
    QString m_headerTextColor = QLatin1String("");
    int m_maxLength = -1;
    // Width in pixels used until a script sets Width.
    int m_width = 100;
    bool m_tabStop = false;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_enabled = true;
    bool m_allowSort = true;
    bool m_headerUnderline = false;
    int m_cursorType = 0;
    int m_summaryKind = 0;
    int m_resizeMode = 1;
    int m_headerAlign = 0;
    int m_textAlign = 0;
    int m_textVAlign = 0;
    // Holds an int zero, so SummaryValue is already a valid variant before any summary is
    // computed.
    QVariant m_summaryValue = 0;
    QScriptValue m_owningGridValue = QScriptValue(QScriptValue::UndefinedValue);
};
