#pragma once

#include "containers/hintanchor.h"
#include "grid/mytreeview.h"
#include "ui/widget.h"

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QVariantList>

class Button;
class DbTreeDataSource;
class QLineEdit;
class QTimer;
class ToolBar;
class TreeModel;
class TreeNode;
class TreeWidgetNode;

// Shows the tree of a DbTreeDataSource. Every row carries a small tool bar of
// icon buttons, shown while the mouse is over the row, and a hidden editor
// for renaming a node in place. A row's widget is made when the row first
// needs it (under the pointer, current, or asked for), not for every row at
// binding: a tree of thousands of nodes binds as fast as a plain one.
class TreeView : public Widget, public IHintAnchor
{
    Q_OBJECT
    Q_INTERFACES(IHintAnchor)
    Q_PROPERTY(bool ShowCheckBoxes READ get_ShowCheckBoxes WRITE set_ShowCheckBoxes)
    Q_PROPERTY(bool IsExpandAll READ get_IsExpandAll WRITE set_IsExpandAll)
    Q_PROPERTY(QScriptValue DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(QScriptValue SelectedNode READ get_SelectedNode WRITE set_SelectedNode)
    Q_PROPERTY(QScriptValue TreeNodeButtonIcons READ get_TreeNodeButtonIcons WRITE set_TreeNodeButtonIcons)
    Q_PROPERTY(QScriptValue TreeNodeButtonHints READ get_TreeNodeButtonHints WRITE set_TreeNodeButtonHints)
    Q_PROPERTY(bool IsMoreTopNode READ get_IsMoreTopNode WRITE set_IsMoreTopNode)
public:
    TreeView();
    ~TreeView() override;

    bool get_ShowCheckBoxes() const { return m_showCheckBoxes; }
    void set_ShowCheckBoxes(bool value) { m_showCheckBoxes = value; }
    bool get_IsExpandAll() const { return m_isExpandAll; }
    void set_IsExpandAll(bool value) { m_isExpandAll = value; }
    QScriptValue get_DataSource();
    void set_DataSource(const QScriptValue &value);
    QScriptValue get_SelectedNode();
    void set_SelectedNode(const QScriptValue &value);
    QScriptValue get_TreeNodeButtonIcons() const { return orNull(m_buttonIcons); }
    void set_TreeNodeButtonIcons(const QScriptValue &value) { m_buttonIcons = value; }
    QScriptValue get_TreeNodeButtonHints() const { return orNull(m_buttonHints); }
    void set_TreeNodeButtonHints(const QScriptValue &value) { m_buttonHints = value; }
    bool get_IsMoreTopNode() const { return m_isMoreTopNode; }
    void set_IsMoreTopNode(bool value) { m_isMoreTopNode = value; }

    void beginEdit(TreeNode *node);
    QWidget *currentNodeWidget();
    QWidget *hintAnchor(QRect *rect) override;
    QWidget *inPlaceEditor(TreeNode *node);
    Button *toolbarButton(TreeNode *node, int index);
    MyTreeView *view() const { return m_view; }
    TreeModel *model() const { return m_model; }

signals:
    void OnTreeNodeClick(QScriptValue sender);
    void OnTreeNodeDoubleClick(QScriptValue sender);
    void OnSelectionChanged(QScriptValue sender);
    void selectionChanged();
    void OnTreeNodeButtonClick(QScriptValue e);
    void OnTreeNodeChange(QScriptValue sender, QScriptValue e);
    void OnDropEventHappen(QScriptValue sender, QVariantList list);

public slots:
    void add_SelectionChanged(const QScriptValue &receiver, const QScriptValue &function);
    void add_TreeNodeClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_TreeNodeDoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_TreeNodeButtonClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_TreeNodeChange(const QScriptValue &receiver, const QScriptValue &function);
    void add_DropEventHappen(const QScriptValue &receiver, const QScriptValue &function);
    QScriptValue locateNode(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void raiseClick();
    void raiseDoubleClick();
    void raiseSelectionChange();
    void pressedEvent(const QModelIndex &index);
    void indexButtonClicked();
    void editFinish();
    void raiseDropEventhappend(const QVariantList &list);
    void showWidgetToolbar(TreeWidgetNode *node);
    void hideWidgetToolbar(TreeWidgetNode *node);

private:
    void bind();
    void releaseDataSource();
    void markRowsForButtons(bool withButtons);
    QWidget *rowWidgetOf(const QModelIndex &row);
    QWidget *makeRowWidget(const QModelIndex &row, int depth);
    void shareStyleSheets(ToolBar *toolBar, const QList<QPointer<Button>> &buttons);
    void showButtonsUnderPointer(const QModelIndex &row);
    void dropButtonsLeftByPointer();
    void layOutRows();
    TreeNode *nodeAt(const QModelIndex &row) const;
    QScriptValue nodeValue(TreeNode *node);

    bool m_showCheckBoxes = false;
    bool m_isExpandAll = false;
    QPersistentModelIndex m_pressedIndex;
    QTimer *m_buttonTimer;
    QScriptValue m_buttonIcons;
    QScriptValue m_buttonHints;
    // The button settings of the binding; empty when its rows get no buttons.
    QStringList m_rowIcons;
    QStringList m_rowHints;
    // The row widget made under the pointer: it never heard the pointer come,
    // so it may not hear it go either.
    QPointer<TreeWidgetNode> m_madeUnderPointer;
    QHash<QWidget *, QList<QPointer<Button>>> m_rowButtons;
    QPointer<DbTreeDataSource> m_dataSource;
    TreeModel *m_model;
    QPointer<MyTreeView> m_view;
    // The view's own destructor still sends its viewport events, when a
    // MyTreeView is no longer there to reach it through.
    QPointer<QObject> m_viewport;
    bool m_isMoreTopNode = false;
};
