// The footer row and its column sums.
#include "grid/datagrid.h"

#include "grid/datagridnumber.h"
#include "grid/qdatagrid.h"

#include <QHeaderView>
#include <QTimer>

void DataGrid::applyColumnSummaryText(Column *column)
{
    m_table->setFooterText(leafIndexOf(column) + 1, column->get_SummaryText());
}

void DataGrid::setUpFooter()
{
    connect(m_table->horizontalHeader(), &QHeaderView::sectionMoved, this, &DataGrid::moveColumn, Qt::UniqueConnection);
    m_table->setUpFooter(m_leafColumns.size());
}

void DataGrid::setUpdateFooter()
{
    m_table->setFooterUpdateAllowed(true);
    m_table->viewport()->update();
    QMetaObject::invokeMethod(m_table, "updateGeometries");
}

void DataGrid::updateFooterSums(int column)
{
    if (!m_showFooter)
        return;
    // Each Sum column sums its own field key, so two of one field both sum.
    QList<int> sumColumns;
    for (int i = 0; i < m_leafColumns.size(); ++i) {
        Column *leaf = leafColumn(i);
        if (!leaf)
            continue;
        if (column == -1) {
            if (!leaf->get_SummaryText().isEmpty())
                m_table->setFooterText(i + 1, leaf->get_SummaryText());
            else if (leaf->get_SummaryKind() == 0)
                m_table->setFooterText(i + 1, QString());
        }
        if ((column == -1 || column == i) && leaf->get_SummaryKind() == 1)
            sumColumns.append(i);
    }
    for (int i : sumColumns) {
        Column *leaf = leafColumn(i);
        // Added in row order, as the rows were read before: the same sum to the last bit.
        double sum = 0;
        for (double value : summedNumbers(leaf->fieldKey()))
            sum += value;
        m_table->setFooterValue(i + 1, sum);
        leaf->setSummaryValue(sum);
    }
}

const QVector<double> &DataGrid::summedNumbers(const QString &key)
{
    auto it = m_summedNumbers.find(key);
    if (it == m_summedNumbers.end() || it->size() != m_dataSource.size()) {
        QVector<double> numbers(m_dataSource.size(), 0.0);
        for (int i = 0; i < m_dataSource.size(); ++i) {
            double value = 0;
            if (readNumber(m_dataSource.at(i).toMap().value(key), &value))
                numbers[i] = value;
        }
        it = m_summedNumbers.insert(key, numbers);
    }
    return *it;
}

void DataGrid::noteEditedNumbers(int position, const QVariantMap &changes)
{
    for (auto it = m_summedNumbers.begin(); it != m_summedNumbers.end(); ++it) {
        const auto change = changes.constFind(it.key());
        if (change == changes.constEnd() || position >= it->size())
            continue;
        double value = 0;
        (*it)[position] = readNumber(change.value(), &value) ? value : 0.0;
    }
}

void DataGrid::requestFooterSums()
{
    // Sums over the whole list once per turn of the event loop, not once per
    // row operation: appending n rows stays linear.
    if (!m_showFooter || m_footerPending)
        return;
    m_footerPending = true;
    QTimer::singleShot(0, this, &DataGrid::flushFooterSums);
}

void DataGrid::flushFooterSums()
{
    if (!m_footerPending)
        return;
    m_footerPending = false;
    updateFooterSums(-1);
}
