/*
 * One tree row for scripts: a QTreeWidgetItem shown by a fixed-height QLabel that carries the
 * text, with a check box laid at its right edge. Children are held as guarded pointers. addChild
 * links the Qt rows, marks the child added and emits addItem, so a tree widget can set up the
 * child's label. valueOf, getChildAt and getChildren hand items to scripts, giving an item this
 * one's engine when it has none.
 */
#include "grid/treewidgetitem.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QTreeWidgetItem>

TreeWidgetItem::TreeWidgetItem()
    : m_item(new QTreeWidgetItem(QTreeWidgetItem::Type))
    , m_label(new QLabel)
    , m_checkBox(new QCheckBox)
{
    m_label->setFixedHeight(30);
    m_checkBox->setObjectName(QStringLiteral("TreeItem_CheckBox"));
    // The layout is parented to the label, so the check box becomes the label's child and is
    // deleted with it.
    auto *layout = new QHBoxLayout(m_label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_checkBox, 0, Qt::AlignRight);
    // Each unblocked toggle reports OnCheckChange with this item's script value.
    connect(m_checkBox, &QCheckBox::toggled, this, &TreeWidgetItem::raiseChange);
}

// Children first, from the last. The row and the label are deleted here
// only while no tree holds them.
TreeWidgetItem::~TreeWidgetItem()
{
    // A child that was already deleted reads null here, and deleting null does nothing.
    for (int i = m_children.size() - 1; i >= 0; --i)
        delete m_children.at(i).data();
    // Once added, the row is owned by its parent row or by the tree, so deleting it here too would
    // free it twice.
    if (!m_added)
        delete m_item;
    // The guarded pointer is null if the tree already deleted the label; a label that
    // setItemWidget gave a parent is left to that parent.
    if (m_label && !m_label->parent())
        delete m_label.data();
}

VESK_SCRIPT_EVENT(TreeWidgetItem, CheckBoxChange, OnCheckChange(QScriptValue))

void TreeWidgetItem::set_Text(const QString &value)
{
    m_text = value;
    if (m_label)
        m_label->setText(value);
}

bool TreeWidgetItem::get_IsChecked() const
{
    return m_checkBox && m_checkBox->isChecked();
}

void TreeWidgetItem::set_IsChecked(bool value)
{
    if (!m_checkBox)
        return;
    // Only the user's toggles are reported.
    const QSignalBlocker quiet(m_checkBox);
    m_checkBox->setChecked(value);
}

bool TreeWidgetItem::get_IsShowCheckBox() const
{
    // isVisible also needs every ancestor shown, so this reads false while the label is hidden or
    // not yet on screen.
    return m_checkBox && m_checkBox->isVisible();
}

void TreeWidgetItem::set_IsShowCheckBox(bool value)
{
    if (m_checkBox)
        m_checkBox->setVisible(value);
}

QList<TreeWidgetItem *> TreeWidgetItem::children() const
{
    QList<TreeWidgetItem *> items;
    for (const QPointer<TreeWidgetItem> &child : m_children) {
        if (child)
            items.append(child);
    }
    return items;
}

void TreeWidgetItem::addChild(TreeWidgetItem *item)
{
    // Adding itself or a child it already has is ignored.
    if (!item || item == this || m_children.contains(item))
        return;
    m_children.append(item);
    m_item->addChild(item->m_item);
    item->markAdded();
    emit addItem(item);
}

QScriptValue TreeWidgetItem::valueOf(TreeWidgetItem *item)
{
    if (!item)
        return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
    if (!item->engine())
        item->setEngine(engine());
    return item->scriptValue();
}

QScriptValue TreeWidgetItem::getChildAt(int index)
{
    const QList<TreeWidgetItem *> items = children();
    // An index outside the live children gives a script null through valueOf.
    return valueOf(index >= 0 && index < items.size() ? items.at(index) : nullptr);
}

QScriptValue TreeWidgetItem::getChildren()
{
    // With no engine there is no array to build, so an invalid QScriptValue comes back.
    if (!engine())
        return QScriptValue();
    const QList<TreeWidgetItem *> items = children();
    QScriptValue array = engine()->newArray(quint32(items.size()));
    for (int i = 0; i < items.size(); ++i)
        array.setProperty(quint32(i), valueOf(items.at(i)));
    return array;
}

void TreeWidgetItem::raiseChange(bool)
{
    emit OnCheckChange(scriptValue());
}
