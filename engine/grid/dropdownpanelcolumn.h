#pragma once

#include "grid/column.h"

#include <QPointer>
#include <QScriptValue>

class DropDownPanelColumnDelegate;
class QTableWidget;

// A look-up column: its cells are edited with a drop-down panel edit whose
// panel the column's panel source builds. The cell shows the pick's text
// (DisplayField) while the row map keeps its key (DataField).
class DropDownPanelColumn : public Column
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue PanelSource READ get_PanelSource WRITE set_PanelSource)
public:
    DropDownPanelColumn();
    ~DropDownPanelColumn() override;

    void createDelegate(int columnIndex) override;
    QVariantMap cellChanges(int row, int column) override;
    QStringList editedFields() const override;

    QScriptValue get_PanelSource() const { return orNull(m_panelSource); }
    void set_PanelSource(const QScriptValue &value);
    DropDownPanelColumnDelegate *delegate() const { return m_delegate; }
    // The key the editor held when its text was written into a cell.
    void setPendingKey(int row, const QVariant &key);
    // Whether the last pending key was not taken by a cell change.
    bool hasPendingKey() const;

public slots:
    void closePanel();
    void setPanelSize(int width, int height);

private:
    QPointer<QTableWidget> m_table;
    QScriptValue m_panelSource;
    DropDownPanelColumnDelegate *m_delegate;
    int m_pendingRow = -1;
    QVariant m_pendingKey;
};
