#include "grid/dbtreedatasource.h"

#include "grid/treenodedata.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <vector>

namespace {

struct PendingNode
{
    TreeNode *node;
    const QVector<int> *rows;
    int next;
};

} // namespace

DbTreeDataSource::DbTreeDataSource() = default;

// The records are Qt children of this source: Qt frees them with it in one
// pass, so only a tree that no view shows is freed here.
DbTreeDataSource::~DbTreeDataSource()
{
    if (m_topNode && !m_topNode->model())
        delete m_topNode.data();
}

// A top node that no view shows has no owner but this source. Its records
// are freed in the order of this source's child list: Qt looks a freed child
// up from the front of that list, so freeing them in any other order would
// search the list once per record and grow with the square of the nodes.
void DbTreeDataSource::releaseTopNode()
{
    if (m_topNode && !m_topNode->model()) {
        std::vector<QObject *> records;
        QVector<TreeNode *> pending { m_topNode };
        while (!pending.isEmpty()) {
            TreeNode *node = pending.takeLast();
            if (node->data() && node->data()->parent() == this)
                records.push_back(node->data());
            for (int i = 0; i < node->childCount(); ++i)
                pending.append(node->child(i));
        }
        delete m_topNode.data();
        std::sort(records.begin(), records.end());
        const QObjectList own = children();
        for (QObject *child : own) {
            if (std::binary_search(records.begin(), records.end(), child))
                delete child;
        }
    }
    m_topNode = nullptr;
}

void DbTreeDataSource::set_DataSource(const QVariantList &rows)
{
    m_rows = rows;
    build();
}

// Rows are grouped by parent id first, so the build is linear in the rows.
// An id met a second time (rows that form a cycle) is skipped, which ends
// the build on any data.
void DbTreeDataSource::build()
{
    releaseTopNode();
    const int rowCount = m_rows.size();
    QVector<QString> texts;
    texts.reserve(rowCount);
    QVector<int> ids;
    ids.reserve(rowCount);
    QVector<int> parentIds;
    parentIds.reserve(rowCount);
    QHash<int, QVector<int>> rowsOfParent;
    int topRow = -1;
    for (int i = 0; i < rowCount; ++i) {
        const QVariantMap map = m_rows.at(i).toMap();
        const int parentId = map.value(m_parentIdField).toInt();
        ids.append(map.value(m_idField).toInt());
        texts.append(map.value(m_textField).toString());
        parentIds.append(parentId);
        rowsOfParent[parentId].append(i);
        if (topRow < 0 && parentId == m_parentIdValue)
            topRow = i;
    }
    if (topRow < 0)
        return;

    auto makeRecord = [&](int row) {
        auto *record = new TreeNodeData(this);
        record->setEngine(engine());
        record->set_Text(texts.at(row));
        record->set_ParentId(parentIds.at(row));
        record->set_Id(ids.at(row));
        return record;
    };

    TreeNodeData *topRecord = makeRecord(topRow);
    auto *top = new TreeNode(QVariantList() << topRecord->get_Text(), nullptr, topRecord);
    top->setEngine(engine());
    m_topNode = top;

    // Met ids are flagged by their place among the sorted ids: no allocation
    // per node.
    std::vector<int> sortedIds(ids.cbegin(), ids.cend());
    std::sort(sortedIds.begin(), sortedIds.end());
    sortedIds.erase(std::unique(sortedIds.begin(), sortedIds.end()), sortedIds.end());
    std::vector<bool> met(sortedIds.size(), false);
    // Whether the id was met before; marks it met.
    auto meet = [&](int id) {
        const size_t at = size_t(std::lower_bound(sortedIds.cbegin(), sortedIds.cend(), id) - sortedIds.cbegin());
        const bool before = met[at];
        met[at] = true;
        return before;
    };
    meet(topRecord->get_Id());
    // rowsOfParent is not changed below, so the row lists stay where they are.
    QVector<PendingNode> stack;
    const auto topRows = rowsOfParent.constFind(topRecord->get_Id());
    if (topRows != rowsOfParent.constEnd())
        stack.append({ top, &topRows.value(), 0 });
    while (!stack.isEmpty()) {
        PendingNode &pending = stack.last();
        if (pending.next >= pending.rows->size()) {
            stack.removeLast();
            continue;
        }
        const int row = pending.rows->at(pending.next++);
        const int id = ids.at(row);
        if (meet(id))
            continue;
        TreeNodeData *record = makeRecord(row);
        auto *node = new TreeNode(QVariantList() << record->get_Text(), pending.node, record);
        node->setEngine(engine());
        pending.node->appendChildNode(node);
        const auto found = rowsOfParent.constFind(id);
        if (found != rowsOfParent.constEnd())
            stack.append({ node, &found.value(), 0 });
    }
}
