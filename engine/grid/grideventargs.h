/*
 * Declares the arguments objects the grid and its columns hand to script handlers. A shared base
 * carries a cell's column, row data and row index, and each subclass adds what its event needs: a
 * cancel flag, a value and old value, a column index, or a button and its index. Controls are held
 * through QPointer and turned into script values only when read, so a control freed before the
 * read shows as null. Setters named FromScript back the writable script properties and pass the
 * value through ScriptConversion, while the plain setters are left for the raiser.
 */
#pragma once

#include "core/control.h"
#include "core/scriptconversion.h"

#include <QPointer>
#include <QScriptValue>
#include <QVariant>

// The arguments objects of the grid's and its columns' events. Each lives for
// one event: the raiser makes it, emits, reads the answer and deletes it.

// Reads a referenced object as a script value of the arguments' engine; null when gone.
QScriptValue eventArgsObjectValue(const Control *args, Control *object);

class DataGridCellEventArgsBase : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue Column READ get_Column)
    Q_PROPERTY(QVariant RowData READ get_RowData)
    Q_PROPERTY(int RowIndex READ get_RowIndex)
public:
    explicit DataGridCellEventArgsBase(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    QScriptValue get_Column() const { return eventArgsObjectValue(this, m_column); }
    QVariant get_RowData() const { return m_rowData; }
    int get_RowIndex() const { return m_rowIndex; }
    void setColumn(Control *column) { m_column = column; }
    void setRowData(const QVariant &value) { m_rowData = value; }
    void setRowIndex(int value) { m_rowIndex = value; }

private:
    QPointer<Control> m_column;
    QVariant m_rowData;
    // -1 until the raiser sets a row.
    int m_rowIndex = -1;
};

class DataGridCellBeginEditEventArgs : public DataGridCellEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(bool Cancel READ get_Cancel WRITE set_Cancel)
public:
    explicit DataGridCellBeginEditEventArgs(QObject *parent = nullptr)
        : DataGridCellEventArgsBase(parent)
    {
    }
    bool get_Cancel() const { return m_cancel; }
    // Starts false, and only a handler writing Cancel changes it.
    void set_Cancel(bool value) { m_cancel = value; }

private:
    bool m_cancel = false;
};

class DataGridCellEndEditEventArgs : public DataGridCellEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(bool Cancel READ get_Cancel WRITE set_Cancel)
    Q_PROPERTY(QVariant Value READ get_Value WRITE setValueFromScript)
public:
    explicit DataGridCellEndEditEventArgs(QObject *parent = nullptr)
        : DataGridCellEventArgsBase(parent)
    {
    }
    bool get_Cancel() const { return m_cancel; }
    void set_Cancel(bool value) { m_cancel = value; }
    QVariant get_Value() const { return m_value; }
    void set_Value(const QVariant &value) { m_value = value; }
    // A script write of Value lands here and is converted from its script form, while the raiser's
    // set_Value stores what it is given as it stands.
    void setValueFromScript(const QVariant &value) { m_value = ScriptConversion::fromScript(value); }

private:
    bool m_cancel = false;
    // Starts as the integer 0 rather than an invalid QVariant, unlike the values of
    // ColumnChangeEventArgs.
    QVariant m_value = 0;
};

class ColumnClickEventArgs : public DataGridCellEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(int ColumnIndex READ get_ColumnIndex WRITE set_ColumnIndex)
public:
    explicit ColumnClickEventArgs(QObject *parent = nullptr)
        : DataGridCellEventArgsBase(parent)
    {
    }
    int get_ColumnIndex() const { return m_columnIndex; }
    // ColumnIndex is writable from script, unlike RowIndex, which has no WRITE.
    void set_ColumnIndex(int value) { m_columnIndex = value; }

private:
    int m_columnIndex = -1;
};

class LinkColumnClickEventArgs : public ColumnClickEventArgs
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue Button READ get_Button)
public:
    explicit LinkColumnClickEventArgs(QObject *parent = nullptr)
        : ColumnClickEventArgs(parent)
    {
    }
    QScriptValue get_Button() const { return eventArgsObjectValue(this, m_button); }
    // Holds the link that was clicked, weakly like the column.
    void setButton(Control *button) { m_button = button; }

private:
    QPointer<Control> m_button;
};

class ColumnChangeEventArgs : public DataGridCellEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ get_Value WRITE setValueFromScript)
    Q_PROPERTY(QVariant OldValue READ get_OldValue WRITE setOldValueFromScript)
public:
    explicit ColumnChangeEventArgs(QObject *parent = nullptr)
        : DataGridCellEventArgsBase(parent)
    {
    }
    QVariant get_Value() const { return m_value; }
    void set_Value(const QVariant &value) { m_value = value; }
    QVariant get_OldValue() const { return m_oldValue; }
    void set_OldValue(const QVariant &value) { m_oldValue = value; }
    void setValueFromScript(const QVariant &value) { m_value = ScriptConversion::fromScript(value); }
    // Both Value and OldValue can be rewritten by a handler, each converted from its script form.
    void setOldValueFromScript(const QVariant &value) { m_oldValue = ScriptConversion::fromScript(value); }

private:
    QVariant m_value;
    QVariant m_oldValue;
};

class RowOperationColumnButtonClickEventArgs : public DataGridCellEventArgsBase
{
    Q_OBJECT
    Q_PROPERTY(int ButtonIndex READ get_ButtonIndex WRITE set_ButtonIndex)
    Q_PROPERTY(QScriptValue Button READ get_Button)
public:
    explicit RowOperationColumnButtonClickEventArgs(QObject *parent = nullptr)
        : DataGridCellEventArgsBase(parent)
    {
    }
    int get_ButtonIndex() const { return m_buttonIndex; }
    void set_ButtonIndex(int value) { m_buttonIndex = value; }
    QScriptValue get_Button() const { return eventArgsObjectValue(this, m_button); }
    void setButton(Control *button) { m_button = button; }

private:
    // -1 until the raiser sets the button's index.
    int m_buttonIndex = -1;
    QPointer<Control> m_button;
};

// Derives from EventArgs directly: a header event has a column and its index, but no row.
class HeaderEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue Column READ get_Column)
    Q_PROPERTY(int ColumnIndex READ get_ColumnIndex)
public:
    explicit HeaderEventArgs(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }
    QScriptValue get_Column() const { return eventArgsObjectValue(this, m_column); }
    int get_ColumnIndex() const { return m_columnIndex; }
    void setColumn(Control *column) { m_column = column; }
    void setColumnIndex(int value) { m_columnIndex = value; }

private:
    QPointer<Control> m_column;
    int m_columnIndex = -1;
};
