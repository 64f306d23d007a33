#pragma once

#include "ui/widget.h"

#include <QPointer>

class QLayout;
class VPanel;

// One tile of a tile panel: shows one content control and covers a rectangle
// of whole grid blocks; a group block is the header in front of a group.
class MetroPanelItem : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int RowIndex READ get_RowIndex WRITE set_RowIndex)
    Q_PROPERTY(int ColumnIndex READ get_ColumnIndex WRITE set_ColumnIndex)
    Q_PROPERTY(int RowSpan READ get_RowSpan WRITE set_RowSpan)
    Q_PROPERTY(int ColumnSpan READ get_ColumnSpan WRITE set_ColumnSpan)
    Q_PROPERTY(int Spacing READ get_Spacing WRITE set_Spacing)
    Q_PROPERTY(int Padding READ get_Padding WRITE set_Padding)
    Q_PROPERTY(bool IsGroupBlock READ get_IsGroupBlock WRITE set_IsGroupBlock)
    Q_PROPERTY(QScriptValue Content READ get_Content WRITE set_Content)
public:
    MetroPanelItem();
    ~MetroPanelItem() override;

    void initialize() override;
    bool initializeChildren(Control *control) override;

    int get_RowIndex() const { return m_rowIndex; }
    void set_RowIndex(int value) { m_rowIndex = value; }
    int get_ColumnIndex() const { return m_columnIndex; }
    void set_ColumnIndex(int value) { m_columnIndex = value; }
    int get_RowSpan() const { return m_rowSpan; }
    void set_RowSpan(int value) { m_rowSpan = value; }
    int get_ColumnSpan() const { return m_columnSpan; }
    void set_ColumnSpan(int value) { m_columnSpan = value; }
    int get_Spacing() const { return m_spacing; }
    void set_Spacing(int value) { m_spacing = value; }
    int get_Padding() const { return m_padding; }
    void set_Padding(int value) { m_padding = value; }
    bool get_IsGroupBlock() const { return m_isGroupBlock; }
    void set_IsGroupBlock(bool value) { m_isGroupBlock = value; }
    // Never assigned, the content reads as null: an invalid value must not reach scripts.
    QScriptValue get_Content() const { return m_content.isValid() ? m_content : QScriptValue(QScriptValue::NullValue); }
    void set_Content(const QScriptValue &value) { m_content = value; }

    // The panel calls this when a release ended a drag of this tile: that
    // release is no click.
    void markDragEnded() { m_dragEnded = true; }

signals:
    void stopuseClicked();
    void sizeChange(int rowSpan, int colSpan);
    void configItem();
    void mouseButtonRelease();

public slots:
    QScriptValue getControl(const QString &name, bool isNullReturn);
    QScriptValue getControl(const QString &name);
    QScriptValue showPanel();
    void hidePanel();
    void changeSize(int rowSpan, int columnSpan);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchLayout(QLayout *layout);
    void placeSlotPanel();

    int m_spacing = 5;
    int m_padding = 5;
    int m_rowIndex = 0;
    int m_columnIndex = 0;
    int m_rowSpan = 1;
    int m_columnSpan = 1;
    bool m_isGroupBlock = false;
    bool m_slotPanelBuilt = false;
    bool m_dragEnded = false;
    QWidget *m_tileWidget;
    QPointer<QWidget> m_slotPanelWidget;
    QScriptValue m_content;
    ControlCollection m_controls;
    QPointer<VPanel> m_slotPanel;
};
