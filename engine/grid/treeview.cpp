#include "grid/treeview.h"

#include "containers/toolbar.h"
#include "controls/button.h"
#include "grid/dbtreedatasource.h"
#include "grid/mytreeview.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treenodedata.h"
#include "grid/treenodeeventargs.h"
#include "grid/treewidgetnode.h"

#include <QBoxLayout>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const int kRightGroup = 30;
const int kDeepestParent = 4;

QLineEdit *rowEditor(QWidget *rowWidget)
{
    return rowWidget ? rowWidget->findChild<QLineEdit *>(QStringLiteral("edit"), Qt::FindDirectChildrenOnly) : nullptr;
}

ToolBar *rowToolBar(QWidget *rowWidget)
{
    if (!rowWidget)
        return nullptr;
    auto *bar = rowWidget->findChild<QWidget *>(QStringLiteral("toolbar"), Qt::FindDirectChildrenOnly);
    return bar ? qobject_cast<ToolBar *>(ControlUserData::controlOf(bar)) : nullptr;
}

QLineEdit *makeEditor(QWidget *rowWidget, int height)
{
    auto *editor = new QLineEdit(rowWidget);
    editor->setObjectName(QStringLiteral("edit"));
    editor->setFixedHeight(height);
    editor->setMaxLength(20);
    editor->hide();
    return editor;
}

QStringList splitSetting(const QScriptValue &value)
{
    return value.toString().split(QLatin1Char(','), Qt::KeepEmptyParts);
}

} // namespace

// The tree view's events can be attached but not detached.
#define TREE_VIEW_EVENT(Event, Signature)                                                                              \
    void TreeView::add_##Event(const QScriptValue &receiver, const QScriptValue &function)                             \
    {                                                                                                                  \
        connectScriptEvent(SIGNAL(Signature), receiver, function);                                                     \
    }

TreeView::TreeView()
    : m_buttonTimer(new QTimer(this))
    , m_model(new TreeModel)
    , m_view(new MyTreeView)
{
    m_buttonTimer->setSingleShot(true);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_view->header()->hide();
    m_view->setAcceptDrops(true);
    connect(m_view, &MyTreeView::selectChanged, this, &TreeView::raiseSelectionChange);
    connect(m_view, &MyTreeView::dropEventHappend, this, &TreeView::raiseDropEventhappend);
    connect(m_view, &QAbstractItemView::clicked, this, &TreeView::raiseClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &TreeView::raiseDoubleClick);
    setWidget(m_view);
}

// The model owns the tree it shows, whatever IsMoreTopNode says by now, so
// the top node is deleted exactly once.
TreeView::~TreeView()
{
    delete m_model;
    delete m_dataSource.data();
}

TREE_VIEW_EVENT(SelectionChanged, OnSelectionChanged(QScriptValue))
TREE_VIEW_EVENT(TreeNodeClick, OnTreeNodeClick(QScriptValue))
TREE_VIEW_EVENT(TreeNodeDoubleClick, OnTreeNodeDoubleClick(QScriptValue))
TREE_VIEW_EVENT(TreeNodeButtonClick, OnTreeNodeButtonClick(QScriptValue))
TREE_VIEW_EVENT(TreeNodeChange, OnTreeNodeChange(QScriptValue, QScriptValue))
TREE_VIEW_EVENT(DropEventHappen, OnDropEventHappen(QScriptValue, QVariantList))

QScriptValue TreeView::nodeValue(TreeNode *node)
{
    if (!node)
        return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
    if (!node->engine())
        node->setEngine(engine());
    return node->scriptValue();
}

TreeNode *TreeView::nodeAt(const QModelIndex &row) const
{
    return row.isValid() ? m_model->nodeOf(row) : nullptr;
}

QScriptValue TreeView::get_DataSource()
{
    if (!m_dataSource)
        return engine() ? engine()->nullValue() : QScriptValue(QScriptValue::NullValue);
    if (!m_dataSource->engine())
        m_dataSource->setEngine(engine());
    return m_dataSource->scriptValue();
}

// The shown tree goes whatever the view shows at the moment, except the tree
// of a source bound again: scripts hold its nodes, and it is shown again.
void TreeView::releaseDataSource()
{
    m_model->clear();
    m_rowButtons.clear();
    m_pressedIndex = QModelIndex();
}

void TreeView::set_DataSource(const QScriptValue &value)
{
    auto *next = qobject_cast<DbTreeDataSource *>(value.toQObject());
    if (next && next == m_dataSource)
        m_model->takeTree(next->topNode());
    releaseDataSource();
    if (m_dataSource && m_dataSource != next)
        delete m_dataSource.data();
    m_dataSource = next;
    if (!m_dataSource)
        return;
    if (TreeNode *top = m_dataSource->topNode()) {
        const QScriptValue self = scriptValue();
        QList<TreeNode *> pending { top };
        while (!pending.isEmpty()) {
            TreeNode *node = pending.takeLast();
            node->setTreeView(self);
            for (int i = 0; i < node->childCount(); ++i)
                pending.append(node->child(i));
        }
    }
    bind();
}

void TreeView::bind()
{
    connect(m_view, SIGNAL(currentChanged(QModelIndex)), this, SLOT(raiseSelectionChange()), Qt::UniqueConnection);
    TreeNode *top = m_dataSource->topNode();
    if (!top)
        return;
    m_model->setMoreTopNode(m_isMoreTopNode);
    m_model->setRoot(top);
    m_view->setModel(m_model);
    // The first top-level row is the row at the view's top-left point once
    // bound, whether or not the view has been laid out yet.
    m_pressedIndex = m_model->index(0, 0);
    if (!m_pressedIndex.isValid())
        return;
    m_view->setCurrentIndex(m_pressedIndex);
    m_rowButtons.clear();
    const QStringList icons = splitSetting(m_buttonIcons);
    const QStringList hints = splitSetting(m_buttonHints);
    if (m_isMoreTopNode) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            makeRowWidgets(m_model->index(row, 0), icons, hints);
    } else {
        makeRowWidgets(m_pressedIndex, icons, hints);
    }
    layOutRows();
    const QModelIndex underMouse = m_view->indexAt(m_view->viewport()->mapFromGlobal(QCursor::pos()));
    if (auto *rowWidget = qobject_cast<TreeWidgetNode *>(m_view->indexWidget(underMouse)))
        showWidgetToolbar(rowWidget);
}

void TreeView::layOutRows()
{
    if (m_isExpandAll)
        m_view->collapseAll();
    else
        m_view->expandAll();
}

int TreeView::rowDepth(const QModelIndex &row) const
{
    int depth = 1;
    for (QModelIndex up = row.parent(); up.isValid() && !up.data().toString().isEmpty(); up = up.parent())
        ++depth;
    return depth;
}

void TreeView::makeRowWidgets(const QModelIndex &row, const QStringList &icons, const QStringList &hints)
{
    if (icons.isEmpty() || icons.size() != hints.size() || m_buttonIcons.toString().isEmpty())
        return;
    for (int i = 0; i < m_model->rowCount(row); ++i)
        makeRowWidgets(m_model->index(i, 0, row), icons, hints);

    auto *rowWidget = new TreeWidgetNode(m_view);
    rowWidget->setFixedHeight(30);
    auto *toolBar = new ToolBar;
    toolBar->setEngine(engine());
    toolBar->set_Name(QStringLiteral("toolbar"));
    const int depth = rowDepth(row);
    QList<QPointer<Button>> &buttons = m_rowButtons[rowWidget];
    for (int i = 0; i < icons.size(); ++i) {
        auto *button = new Button;
        button->setEngine(engine());
        button->set_Height(24);
        button->set_Width(24);
        button->set_HAlign(kRightGroup);
        button->set_Name(QStringLiteral("bton"));
        button->set_Hint(hints.at(i));
        toolBar->addControl(button);
        button->set_Icon(icons.at(i));
        button->pushButton()->setFlat(true);
        buttons.append(button);
        // Adding children is offered down to the third level only.
        const bool enabled = depth == 1 ? i == 0 : !(depth == kDeepestParent && i == 0);
        button->setButtonEnabled(enabled);
        connect(button->pushButton(), &QPushButton::clicked, this, &TreeView::indexButtonClicked);
    }
    toolBar->set_Height(24);
    toolBar->set_Width(72);
    toolBar->set_BackColor(QStringLiteral("#ffffff"));
    toolBar->set_HAlign(kRightGroup);
    toolBar->ensureInitialized();
    toolBar->barLayout()->setSpacing(0);
    toolBar->barLayout()->setContentsMargins(0, 0, 0, 0);

    QLineEdit *editor = makeEditor(rowWidget, 30);
    auto *layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    layout->addStretch(1);
    layout->addWidget(toolBar->widget());
    rowWidget->show();
    toolBar->widget()->hide();
    m_view->setIndexWidget(row, rowWidget);
    connect(editor, &QLineEdit::editingFinished, this, &TreeView::editFinish);
    connect(rowWidget, &TreeWidgetNode::showtoolbar, this, &TreeView::showWidgetToolbar);
    connect(rowWidget, &TreeWidgetNode::hidetoolbar, this, &TreeView::hideWidgetToolbar);
    connect(rowWidget, &QObject::destroyed, this,
        [this](QObject *gone) { m_rowButtons.remove(static_cast<QWidget *>(gone)); });
}

QScriptValue TreeView::get_SelectedNode()
{
    return nodeValue(nodeAt(m_view->currentIndex()));
}

QWidget *TreeView::currentNodeWidget() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_view->indexWidget(current) : nullptr;
}

QWidget *TreeView::hintAnchor(QRect *rect)
{
    // The balloon points at the node the user is on, not at the bottom of a
    // view that may be much taller than its rows. Rows without buttons have
    // no widget of their own: their place in the view stands in for it.
    if (QWidget *node = currentNodeWidget(); node && node->parentWidget()) {
        *rect = node->geometry();
        return node->parentWidget();
    }
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return nullptr;
    *rect = m_view->visualRect(current);
    return m_view->viewport();
}

void TreeView::raiseClick()
{
    emit OnTreeNodeClick(scriptValue());
}

void TreeView::raiseDoubleClick()
{
    emit OnTreeNodeDoubleClick(scriptValue());
}

void TreeView::raiseSelectionChange()
{
    if (TreeNode *node = nodeAt(m_view->currentIndex()))
        emit OnSelectionChanged(nodeValue(node));
}

void TreeView::pressedEvent(const QModelIndex &index)
{
    m_pressedIndex = index;
    if (m_view->currentIndex() == index)
        return;
    m_view->setCurrentIndex(index);
    emit selectionChanged();
}

void TreeView::raiseDropEventhappend(const QVariantList &list)
{
    emit OnDropEventHappen(scriptValue(), list);
}

void TreeView::showWidgetToolbar(TreeWidgetNode *node)
{
    ToolBar *toolBar = rowToolBar(node);
    QLineEdit *editor = rowEditor(node);
    if (toolBar && editor && !editor->isVisible())
        toolBar->widget()->show();
}

void TreeView::hideWidgetToolbar(TreeWidgetNode *node)
{
    if (ToolBar *toolBar = rowToolBar(node))
        toolBar->widget()->hide();
}

void TreeView::indexButtonClicked()
{
    if (m_buttonTimer->isActive())
        return;
    m_buttonTimer->start(300);
    auto *pushButton = qobject_cast<QPushButton *>(sender());
    QWidget *bar = pushButton ? pushButton->parentWidget() : nullptr;
    QWidget *rowWidget = bar ? bar->parentWidget() : nullptr;
    if (!rowWidget)
        return;
    const QModelIndex row = m_view->indexAt(rowWidget->pos());
    if (!row.isValid())
        return;
    m_view->setCurrentIndex(row);
    ToolBar *toolBar = rowToolBar(rowWidget);
    auto *button = qobject_cast<Button *>(ControlUserData::controlOf(pushButton));
    QWidget *currentWidget = currentNodeWidget();
    QLineEdit *editor = rowEditor(currentWidget);
    if (!toolBar || !button || !editor)
        return;
    auto *e = new TreeNodeButtonClickEventArgs(this);
    e->setEngine(engine());
    e->set_Node(get_SelectedNode());
    // The layout begins with the bar's stretch: the first button is 1.
    e->set_ButtonIndex(toolBar->barLayout()->indexOf(pushButton));
    e->set_Button(button->scriptValue());
    editor->setText(m_view->currentIndex().data().toString());
    emit OnTreeNodeButtonClick(e->scriptValue());
    e->deleteLater();
}

void TreeView::beginEdit(TreeNode *node)
{
    if (!node || !node->data())
        return;
    if (node->data()->get_Id() != -1) {
        QWidget *rowWidget = currentNodeWidget();
        QLineEdit *editor = rowEditor(rowWidget);
        ToolBar *toolBar = rowToolBar(rowWidget);
        if (!editor || !toolBar)
            return;
        editor->setFixedWidth(rowWidget->width());
        toolBar->widget()->hide();
        editor->setText(m_view->currentIndex().data().toString());
        editor->selectAll();
        editor->setFocus();
        editor->show();
        return;
    }
    TreeNode *parent = node->parentNode();
    const QModelIndex current = m_view->currentIndex();
    if (parent && parent->data() && parent->data()->get_Id() != -1 && current.isValid()) {
        const int rows = m_model->rowCount(current);
        const QModelIndex newRow = m_model->index(rows - 1, 0, current);
        if (newRow.isValid()) {
            auto *rowWidget = new TreeWidgetNode(m_view);
            rowWidget->setFixedHeight(28);
            QLineEdit *editor = makeEditor(rowWidget, 28);
            auto *layout = new QHBoxLayout(rowWidget);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(editor);
            layout->addStretch(1);
            m_view->setIndexWidget(newRow, rowWidget);
            connect(editor, &QLineEdit::editingFinished, this, &TreeView::editFinish);
            m_view->setCurrentIndex(newRow);
        }
        layOutRows();
    }
    const QModelIndex row = m_view->currentIndex();
    if (!row.isValid())
        return;
    m_view->scrollTo(row);
    QWidget *rowWidget = m_view->indexWidget(row);
    QLineEdit *editor = rowEditor(rowWidget);
    if (!editor)
        return;
    emit OnSelectionChanged(nodeValue(node));
    editor->setFixedWidth(rowWidget->width());
    editor->show();
    editor->setText(row.data().toString());
    editor->selectAll();
    editor->setFocus();
}

void TreeView::editFinish()
{
    auto *editor = qobject_cast<QLineEdit *>(sender());
    if (!editor || editor->isHidden() || !editor->parentWidget())
        return;
    const QModelIndex row = m_view->indexAt(editor->parentWidget()->pos());
    if (!row.isValid())
        return;
    m_view->setCurrentIndex(row);
    TreeNode *node = nodeAt(row);
    if (!node)
        return;
    const bool blank = editor->text().trimmed().isEmpty();
    auto *e = new TreeNodeChangeEventArgs(this);
    e->setEngine(engine());
    node->setTreeView(scriptValue());
    if (node->data() && node->data()->get_Id() == -1) {
        if (blank)
            editor->setText(QString());
        node->set_Text(editor->text());
    } else if (!blank) {
        node->set_Text(editor->text());
    }
    e->set_Node(nodeValue(node));
    editor->hide();
    emit OnTreeNodeChange(scriptValue(), e->scriptValue());
    e->deleteLater();
}

QScriptValue TreeView::locateNode(const QString &text)
{
    TreeNode *top = m_dataSource ? m_dataSource->topNode() : nullptr;
    QList<TreeNode *> pending;
    if (top)
        pending.append(top);
    while (!pending.isEmpty()) {
        TreeNode *node = pending.takeLast();
        if (node->data() && node->data()->get_Text() == text)
            return nodeValue(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            pending.append(node->child(i));
    }
    return nodeValue(nullptr);
}

QWidget *TreeView::inPlaceEditor(TreeNode *node)
{
    if (!m_view->currentIndex().isValid())
        return nullptr;
    const QModelIndex row = m_model->indexOf(node);
    return row.isValid() ? rowEditor(m_view->indexWidget(row)) : nullptr;
}

Button *TreeView::toolbarButton(TreeNode *node, int index)
{
    const QModelIndex row = m_model->indexOf(node);
    if (!row.isValid())
        return nullptr;
    const QList<QPointer<Button>> buttons = m_rowButtons.value(m_view->indexWidget(row));
    return index >= 0 && index < buttons.size() ? buttons.at(index).data() : nullptr;
}
