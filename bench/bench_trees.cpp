// Building a tree of 10,000 nodes from rows (id, parent id, text), and binding
// 2,000 nodes to a shown TreeView up to its finished paint, each against a
// QStandardItemModel built from the same rows and shown in a plain QTreeView
// (with row buttons: buttons painted by a delegate under the pointer).
#include "grid/dbtreedatasource.h"
#include "grid/treemodel.h"
#include "grid/treenode.h"
#include "grid/treeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace {

// Ten children per node, breadth first: ids 1..count, the top row's parent 0.
QVariantList treeRows(int count)
{
    QVariantList rows;
    rows.reserve(count);
    for (int id = 1; id <= count; ++id) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("parent_id"), id == 1 ? 0 : (id - 2) / 10 + 1);
        row.insert(QStringLiteral("name"), QStringLiteral("分类%1").arg(id));
        rows.append(row);
    }
    return rows;
}

QStandardItemModel *standardModel(const QVariantList &rows)
{
    auto *model = new QStandardItemModel;
    QHash<int, QStandardItem *> items;
    items.reserve(rows.size());
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        auto *item = new QStandardItem(row.value(QStringLiteral("name")).toString());
        items.insert(row.value(QStringLiteral("id")).toInt(), item);
        QStandardItem *parent = items.value(row.value(QStringLiteral("parent_id")).toInt());
        (parent ? parent : model->invisibleRootItem())->appendRow(item);
    }
    return model;
}

DbTreeDataSource *source(const QVariantList &rows)
{
    auto *source = new DbTreeDataSource;
    source->set_IdField(QStringLiteral("id"));
    source->set_ParentIdField(QStringLiteral("parent_id"));
    source->set_TextField(QStringLiteral("name"));
    source->set_DataSource(rows);
    return source;
}

// Best of five runs, in microseconds.
qint64 best(const std::function<void()> &run)
{
    qint64 fastest = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        const qint64 elapsed = timer.nsecsElapsed() / 1000;
        if (fastest < 0 || elapsed < fastest)
            fastest = elapsed;
    }
    return fastest;
}

// Best of five frees of what make() builds, in microseconds.
template <typename Make>
qint64 freeOnly(Make make)
{
    qint64 fastest = -1;
    for (int i = 0; i < 5; ++i) {
        auto *built = make();
        QElapsedTimer timer;
        timer.start();
        delete built;
        const qint64 elapsed = timer.nsecsElapsed() / 1000;
        if (fastest < 0 || elapsed < fastest)
            fastest = elapsed;
    }
    return fastest;
}

void report(const char *what, qint64 tree, qint64 standard)
{
    std::printf("%s: %.1f ms, QStandardItemModel %.1f ms, ratio %.2f\n", what, tree / 1000.0, standard / 1000.0,
        standard > 0 ? double(tree) / double(standard) : 0.0);
}

// Paints three icon buttons at the right end of the row under the pointer,
// rows 30 pixels high: the plain-Qt way to a tree with row buttons.
class RowButtonsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), 30));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!(option.state & QStyle::State_MouseOver))
            return;
        for (int i = 0; i < 3; ++i) {
            QStyleOptionButton button;
            button.rect = QRect(option.rect.right() - 24 * (3 - i), option.rect.top() + 3, 24, 24);
            button.features = QStyleOptionButton::Flat;
            button.icon = m_icon;
            button.iconSize = QSize(16, 16);
            button.state = QStyle::State_Enabled;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
        }
    }

private:
    QIcon m_icon { QStringLiteral(":/downArrow.png") };
};

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Timing
{
    qint64 total = -1; // from the rows in hand to the finished paint
    qint64 freeze = -1; // the longest stretch without a return to the event loop
};

// bind() starts the job; the event loop then runs, one round at a time, until
// the viewport has painted.
Timing timeToPaint(QWidget *viewport, const std::function<void()> &bind)
{
    PaintWatch watch;
    viewport->installEventFilter(&watch);
    QElapsedTimer all;
    all.start();
    QElapsedTimer step;
    step.start();
    bind();
    Timing timing;
    timing.freeze = step.nsecsElapsed() / 1000;
    while (!watch.painted && all.elapsed() < 10000) {
        step.restart();
        QApplication::processEvents();
        timing.freeze = qMax(timing.freeze, step.nsecsElapsed() / 1000);
    }
    timing.total = all.nsecsElapsed() / 1000;
    viewport->removeEventFilter(&watch);
    return timing;
}

void settle(QWidget *widget)
{
    widget->resize(300, 600);
    widget->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Best of five runs of each measure.
Timing bestTiming(const std::function<Timing()> &run)
{
    Timing best;
    for (int i = 0; i < 5; ++i) {
        const Timing timing = run();
        if (best.total < 0 || timing.total < best.total)
            best.total = timing.total;
        if (best.freeze < 0 || timing.freeze < best.freeze)
            best.freeze = timing.freeze;
    }
    return best;
}

void bindBoth(const char *what, const QVariantList &rows, const QString &icons, const QString &hints)
{
    const Timing tree = bestTiming([&] {
        QScriptEngine engine;
        auto *view = new TreeView;
        view->setEngine(&engine);
        view->set_TreeNodeButtonIcons(QScriptValue(icons));
        view->set_TreeNodeButtonHints(QScriptValue(hints));
        settle(view->widget());
        const Timing timing
            = timeToPaint(view->view()->viewport(), [&] { view->set_DataSource(engine.newQObject(source(rows))); });
        delete view->widget();
        return timing;
    });
    const Timing standard = bestTiming([&] {
        QTreeView view;
        if (!icons.isEmpty()) {
            view.setItemDelegate(new RowButtonsDelegate(&view));
            view.setMouseTracking(true);
        }
        settle(&view);
        QStandardItemModel *model = nullptr;
        const Timing timing = timeToPaint(view.viewport(), [&] {
            model = standardModel(rows);
            view.setModel(model);
            view.expandAll();
        });
        view.setModel(nullptr);
        delete model;
        return timing;
    });
    std::printf("%s: to the finished paint %.1f ms, plain QTreeView %.1f ms, ratio %.2f;"
                " longest freeze %.1f ms, plain %.1f ms, ratio %.2f\n",
        what, tree.total / 1000.0, standard.total / 1000.0,
        standard.total > 0 ? double(tree.total) / double(standard.total) : 0.0, tree.freeze / 1000.0,
        standard.freeze / 1000.0, standard.freeze > 0 ? double(tree.freeze) / double(standard.freeze) : 0.0);
}

// The pointer reaches a row far down for the first time, after it went over
// the top rows: the row's widget, tool bar and buttons are made then, and
// the view places every row widget made so far. Best of five, in
// microseconds, up to the end of the event-loop round that follows.
qint64 firstHoverFarDown(const QVariantList &rows)
{
    qint64 fastest = -1;
    for (int i = 0; i < 5; ++i) {
        QScriptEngine engine;
        auto *view = new TreeView;
        view->setEngine(&engine);
        view->set_TreeNodeButtonIcons(QScriptValue(QStringLiteral("a.png,b.png,c.png")));
        view->set_TreeNodeButtonHints(QScriptValue(QStringLiteral("add,rename,delete")));
        settle(view->widget());
        view->set_DataSource(engine.newQObject(source(rows)));
        QTreeView *tree = view->view();
        for (int row = 0; row < 10; ++row)
            view->model()->nodeOf(tree->indexAt(QPoint(5, 5 + 30 * row)))->toolbarButton(0);
        QApplication::processEvents();
        tree->scrollToBottom();
        QApplication::processEvents();
        const QModelIndex row = tree->indexAt(tree->viewport()->rect().center());
        TreeNode *node = view->model()->nodeOf(row);
        QElapsedTimer timer;
        timer.start();
        node->toolbarButton(0);
        QApplication::processEvents();
        const qint64 elapsed = timer.nsecsElapsed() / 1000;
        if (fastest < 0 || elapsed < fastest)
            fastest = elapsed;
        delete view->widget();
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QVariantList big = treeRows(10000);
    report("build 10,000 nodes from rows", best([&] { delete source(big); }), best([&] { delete standardModel(big); }));
    // The free alone: it must stay linear in the nodes.
    report("free 10,000 nodes", freeOnly([&] { return source(big); }), freeOnly([&] { return standardModel(big); }));

    // The rows in reverse: every child comes before its parent.
    QVariantList reversed;
    for (int i = big.size() - 1; i >= 0; --i)
        reversed.append(big.at(i));
    std::printf("build 10,000 nodes from reversed rows: %.1f ms\n", best([&] { delete source(reversed); }) / 1000.0);

    const QVariantList small = treeRows(2000);
    bindBoth("bind 2,000 nodes, no row buttons (expanded)", small, QString(), QString());
    bindBoth("bind 2,000 nodes, three row buttons each", small, QStringLiteral("a.png,b.png,c.png"),
        QStringLiteral("add,rename,delete"));
    std::printf("first hover of a row far down (2,000 nodes, its widget made then): %.1f ms\n",
        firstHoverFarDown(small) / 1000.0);
    std::printf("first hover of a row far down (10,000 nodes): %.1f ms\n", firstHoverFarDown(big) / 1000.0);
    return 0;
}
