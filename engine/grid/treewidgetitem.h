#pragma once

#include "ui/widget.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPointer>

class QTreeWidgetItem;

// One row of a TreeWidget: a text with a check box at its right edge, and
// child items. An item belongs to the script until it is added to a tree;
// from then on the tree widget owns it, and the tree's Qt widget owns the
// item's row and label.
class TreeWidgetItem : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
    Q_PROPERTY(QString StateIcon READ get_StateIcon WRITE set_StateIcon)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(bool IsChecked READ get_IsChecked WRITE set_IsChecked)
    Q_PROPERTY(bool IsShowCheckBox READ get_IsShowCheckBox WRITE set_IsShowCheckBox)
public:
    TreeWidgetItem();
    ~TreeWidgetItem() override;

    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value) { m_icon = value; }
    QString get_StateIcon() const { return m_stateIcon; }
    void set_StateIcon(const QString &value) { m_stateIcon = value; }
    QString get_Text() const { return m_text; }
    void set_Text(const QString &value);
    bool get_IsChecked() const;
    void set_IsChecked(bool value);
    bool get_IsShowCheckBox() const;
    void set_IsShowCheckBox(bool value);

    QTreeWidgetItem *treeItem() const { return m_item; }
    QLabel *label() const { return m_label; }
    QCheckBox *checkBox() const { return m_checkBox; }
    QList<TreeWidgetItem *> children() const;
    // From now on the row belongs to a parent row or to the tree.
    void markAdded() { m_added = true; }

signals:
    void OnCheckChange(QScriptValue sender);
    void addItem(TreeWidgetItem *item);

public slots:
    void addChild(TreeWidgetItem *item);
    QScriptValue getChildAt(int index);
    QScriptValue getChildren();
    int getChildrenCount() const { return m_children.size(); }
    void add_CheckBoxChange(const QScriptValue &receiver, const QScriptValue &function);
    void remove_CheckBoxChange(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseChange(bool checked);

private:
    QScriptValue valueOf(TreeWidgetItem *item);

    QList<QPointer<TreeWidgetItem>> m_children;
    QTreeWidgetItem *m_item;
    QPointer<QLabel> m_label;
    QPointer<QCheckBox> m_checkBox;
    QString m_icon = QLatin1String("");
    QString m_stateIcon = QLatin1String("");
    QString m_text = QLatin1String("");
    bool m_added = false;
};
