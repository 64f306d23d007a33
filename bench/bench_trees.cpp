// Building a tree of 10,000 nodes from rows (id, parent id, text), and binding
// 2,000 nodes to a TreeView, each against a QStandardItemModel built from the
// same rows and shown in a plain QTreeView.
#include "grid/dbtreedatasource.h"
#include "grid/treemodel.h"
#include "grid/treeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStandardItemModel>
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

void bindBoth(const char *what, const QVariantList &rows, const QString &icons, const QString &hints)
{
    const qint64 tree = best([&] {
        QScriptEngine engine;
        auto *view = new TreeView;
        view->setEngine(&engine);
        view->set_TreeNodeButtonIcons(QScriptValue(icons));
        view->set_TreeNodeButtonHints(QScriptValue(hints));
        view->widget()->resize(300, 600);
        view->widget()->show();
        view->set_DataSource(engine.newQObject(source(rows)));
        QApplication::processEvents();
        delete view->widget();
    });
    const qint64 standard = best([&] {
        QTreeView view;
        view.resize(300, 600);
        view.show();
        QStandardItemModel *model = standardModel(rows);
        view.setModel(model);
        view.expandAll();
        QApplication::processEvents();
        view.setModel(nullptr);
        delete model;
    });
    report(what, tree, standard);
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
    bindBoth("bind 2,000 nodes, no row buttons (shown, expanded)", small, QString(), QString());
    bindBoth("bind 2,000 nodes, three row buttons each", small, QStringLiteral("a.png,b.png,c.png"),
        QStringLiteral("add,rename,delete"));
    return 0;
}
