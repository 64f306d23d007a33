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
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const int kRightGroup = 30;
const int kDeepestParent = 4;
const int kRowHeight = 30;
// Room for a fallback font a little taller than the view's own.
const int kTextRoom = 4;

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

// A rule that names only a state (":pressed{...}") holds for every widget
// under the one whose own sheet it is in. Shared from the viewport, it keeps
// to the widget it was written for: the one the sheet's first rule names.
QString keptToItsWidget(const QString &sheet)
{
    const int brace = sheet.indexOf(QLatin1Char('{'));
    if (brace <= 0)
        return sheet;
    const QString head = sheet.left(brace).trimmed();
    QString kept = sheet;
    for (int at = kept.indexOf(QLatin1Char('}')); at >= 0; at = kept.indexOf(QLatin1Char('}'), at + 1)) {
        if (at + 1 < kept.size() && kept.at(at + 1) == QLatin1Char(':'))
            kept.insert(at + 1, head);
    }
    return kept;
}

// Rows that carry buttons are as high as their row widget, whether or not
// the widget has been made yet: rows do not move when it is.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    RowHeightDelegate(const TreeModel *model, const QStringList *rowIcons, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_rowIcons(rowIcons)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TreeNode *node = index.isValid() && index.model() == m_model ? m_model->nodeOf(index) : nullptr;
        if (!node || node->rowButtonsDepth() == 0 || m_rowIcons->isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        // After every layout the view asks again for the height of each row
        // between its top and a row widget far from it. One line of text in
        // the view's font fits well within a row: the height is known without
        // shaping the text. Only heights are read from these hints, the one
        // column spans the view.
        if (option.fontMetrics.height() + kTextRoom <= kRowHeight && !hasLineBreak(index.data().toString()))
            return QSize(0, kRowHeight);
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), kRowHeight));
        return size;
    }

private:
    static bool hasLineBreak(const QString &text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return true;
        }
        return false;
    }

    const TreeModel *m_model;
    const QStringList *m_rowIcons;
};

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
    m_view->setItemDelegate(new RowHeightDelegate(m_model, &m_rowIcons, m_view));
    // The view tracks the mouse and tells when the pointer reaches another
    // row, also when the rows scroll under a pointer that stays.
    connect(m_view, &QAbstractItemView::entered, this, &TreeView::showButtonsUnderPointer);
    m_viewport = m_view->viewport();
    m_viewport->installEventFilter(this);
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
    m_rowIcons.clear();
    m_rowHints.clear();
    m_madeUnderPointer = nullptr;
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
    const bool withButtons = !icons.isEmpty() && icons.size() == hints.size() && !m_buttonIcons.toString().isEmpty();
    m_rowIcons = withButtons ? icons : QStringList();
    m_rowHints = withButtons ? hints : QStringList();
    markRowsForButtons(withButtons);
    layOutRows();
    const QPoint pointer = m_view->viewport()->mapFromGlobal(QCursor::pos());
    if (m_view->viewport()->rect().contains(pointer))
        showButtonsUnderPointer(m_view->indexAt(pointer));
}

// Every row shown at binding gets buttons, with the enabling of its depth at
// binding; nodes added later get none until the next binding.
void TreeView::markRowsForButtons(bool withButtons)
{
    TreeNode *top = m_dataSource->topNode();
    // The top node of a source whose children are the top rows shows no row.
    QVector<QPair<TreeNode *, int>> pending { { top, m_isMoreTopNode ? 0 : 1 } };
    while (!pending.isEmpty()) {
        const QPair<TreeNode *, int> next = pending.takeLast();
        TreeNode *node = next.first;
        node->setRowButtonsDepth(withButtons ? next.second : 0);
        // The depth counts the ancestors up to the first that shows no text.
        const int below = next.second == 0 || node->get_Text().isEmpty() ? 1 : next.second + 1;
        for (int i = 0; i < node->childCount(); ++i)
            pending.append({ node->child(i), below });
    }
}

void TreeView::layOutRows()
{
    if (m_isExpandAll)
        m_view->collapseAll();
    else
        m_view->expandAll();
}

QWidget *TreeView::rowWidgetOf(const QModelIndex &row)
{
    if (!row.isValid())
        return nullptr;
    if (QWidget *made = m_view->indexWidget(row))
        return made;
    TreeNode *node = nodeAt(row);
    if (!node || node->rowButtonsDepth() == 0 || m_rowIcons.isEmpty())
        return nullptr;
    return makeRowWidget(row, node->rowButtonsDepth());
}

// A row widget made under the pointer missed the pointer's entry: its tool
// bar shows at once when the pointer is over it. A row widget that was there
// already hears of the pointer itself.
void TreeView::showButtonsUnderPointer(const QModelIndex &row)
{
    dropButtonsLeftByPointer();
    if (!row.isValid() || m_view->indexWidget(row))
        return;
    auto *made = qobject_cast<TreeWidgetNode *>(rowWidgetOf(row));
    if (made && made->isVisible() && made->rect().contains(made->mapFromGlobal(QCursor::pos()))) {
        showWidgetToolbar(made);
        m_madeUnderPointer = made;
    }
}

// Until the pointer moves within it, the window system takes a row widget
// made under the pointer for the viewport behind it, and tells it nothing
// when the pointer leaves: the view's own notices stand in.
void TreeView::dropButtonsLeftByPointer()
{
    TreeWidgetNode *made = m_madeUnderPointer;
    if (!made || made->rect().contains(made->mapFromGlobal(QCursor::pos())))
        return;
    m_madeUnderPointer = nullptr;
    hideWidgetToolbar(made);
}

bool TreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Leave)
        dropButtonsLeftByPointer();
    return Widget::eventFilter(watched, event);
}

QWidget *TreeView::makeRowWidget(const QModelIndex &row, int depth)
{
    auto *rowWidget = new TreeWidgetNode(m_view);
    rowWidget->setFixedHeight(kRowHeight);
    auto *toolBar = new ToolBar;
    toolBar->setEngine(engine());
    toolBar->set_Name(QStringLiteral("toolbar"));
    QList<QPointer<Button>> &buttons = m_rowButtons[rowWidget];
    for (int i = 0; i < m_rowIcons.size(); ++i) {
        auto *button = new Button;
        button->setEngine(engine());
        button->set_Height(24);
        button->set_Width(24);
        button->set_HAlign(kRightGroup);
        button->set_Name(QStringLiteral("bton"));
        button->set_Hint(m_rowHints.at(i));
        toolBar->addControl(button);
        button->set_Icon(m_rowIcons.at(i));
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
    shareStyleSheets(toolBar, buttons);

    QLineEdit *editor = makeEditor(rowWidget, kRowHeight);
    auto *layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    layout->addStretch(1);
    layout->addWidget(toolBar->widget());
    rowWidget->show();
    toolBar->widget()->hide();
    m_view->setIndexWidget(row, rowWidget);
    m_view->placeIndexWidgets();
    connect(editor, &QLineEdit::editingFinished, this, &TreeView::editFinish);
    connect(rowWidget, &TreeWidgetNode::showtoolbar, this, &TreeView::showWidgetToolbar);
    connect(rowWidget, &TreeWidgetNode::hidetoolbar, this, &TreeView::hideWidgetToolbar);
    connect(rowWidget, &QObject::destroyed, this,
        [this](QObject *gone) { m_rowButtons.remove(static_cast<QWidget *>(gone)); });
    return rowWidget;
}

// The bars and buttons of all rows share one style sheet on the viewport: a
// sheet of their own would be parsed again for every bar and every button.
// The shared sheet holds the rules the tool bar gave them, so they look the
// same, and it is parsed once.
void TreeView::shareStyleSheets(ToolBar *toolBar, const QList<QPointer<Button>> &buttons)
{
    QStringList rules { toolBar->widget()->styleSheet() };
    toolBar->widget()->setStyleSheet(QString());
    for (const QPointer<Button> &button : buttons) {
        rules << keptToItsWidget(button->widget()->styleSheet());
        button->widget()->setStyleSheet(QString());
    }
    rules.removeAll(QString());
    rules.removeDuplicates();
    const QString shared = rules.join(QLatin1Char('\n'));
    QWidget *viewport = m_view->viewport();
    if (viewport->styleSheet() != shared)
        viewport->setStyleSheet(shared);
}

QScriptValue TreeView::get_SelectedNode()
{
    return nodeValue(nodeAt(m_view->currentIndex()));
}

// A script puts the selection back where it was (the user chose to stay);
// null clears it, and a node this view does not show leaves it alone.
void TreeView::set_SelectedNode(const QScriptValue &value)
{
    QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return;
    if (value.isNull()) {
        selection->clear();
        return;
    }
    auto *node = qobject_cast<TreeNode *>(value.toQObject());
    const QModelIndex row = node && node->model() == m_model ? m_model->indexOf(node) : QModelIndex();
    if (!row.isValid())
        return;
    // The highlight goes with the current row, whatever the view's selection mode.
    selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(row);
}

QWidget *TreeView::currentNodeWidget()
{
    return rowWidgetOf(m_view->currentIndex());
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
    QWidget *rowWidget = rowWidgetOf(row);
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
    return rowEditor(rowWidgetOf(m_model->indexOf(node)));
}

Button *TreeView::toolbarButton(TreeNode *node, int index)
{
    const QModelIndex row = m_model->indexOf(node);
    if (!row.isValid())
        return nullptr;
    const QList<QPointer<Button>> buttons = m_rowButtons.value(rowWidgetOf(row));
    return index >= 0 && index < buttons.size() ? buttons.at(index).data() : nullptr;
}
