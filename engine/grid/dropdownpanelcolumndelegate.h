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
    // Text being looked up in the open panel is no value until a row is picked.
    bool isUnfinished(QWidget *editor, QString *reason) const override;
    // The end of a look-up's edit is raised with the text typed or picked;
    // a handler may refuse it or pick a row for it (by writing the row's
    // key and display fields), before the text is taken.
    bool raisesEndEdit(const QWidget *editor) const override;
    void endEditAccepted(QWidget *editor, const QVariantMap &rowBefore) const override;

private slots:
    void commitAndCloseEditor();

private:
    QScriptValue m_panelSource;
    int m_panelWidth = 0;
    int m_panelHeight = 0;
    QPointer<Control> m_form;
};
