#pragma once

#include "grid/columndelegate.h"

#include <QPointer>
#include <QScriptValue>

class Control;
class DropDownPanelColumn;

// Edits a look-up cell with a drop-down panel edit. The edit ends when the
// focus leaves it for anything but its own open panel.
class DropDownPanelColumnDelegate : public ColumnDelegate
{
    Q_OBJECT
public:
    explicit DropDownPanelColumnDelegate(DropDownPanelColumn *column);

    void setPanelSource(const QScriptValue &value) { m_panelSource = value; }
    void setPanelSize(int width, int height);
    void setForm(Control *form) { m_form = form; }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // A save takes the text with its key, and leaves the editor and its panel open.
    void keepEditorValue(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // A row highlighted in the open list is what every door takes, as Enter
    // does; with none, the typed text is taken as the focus leaving takes it.
    void settle(QWidget *editor) override;

private slots:
    void commitAndCloseEditor();

private:
    QScriptValue m_panelSource;
    int m_panelWidth = 0;
    int m_panelHeight = 0;
    QPointer<Control> m_form;
};
