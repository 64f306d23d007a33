/*
 * Keeps a report's layout and its data apart. createReport resets the layout, and addLine,
 * addCell, endLine and setMargins build it from the engine's commands. loadData replaces the
 * master fields, detail fields and rows without touching the layout. cellText resolves a cell
 * against that data: "@" cells read master field values, "#" cells read a given row, and the
 * cell's decimals are then applied. detailHeader and detailRows give the same detail data as a
 * flat table.
 */
#include "reportdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace {

// Turns a JSON scalar into text; arrays, objects, null and missing values become empty. Numbers
// keep 15 significant digits, so 12.5 gives "12.5" and 1e20 gives "1e+20".
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Anything but the three known names is Text, including a missing or non-string type.
ReportDocument::ValueType typeOf(const QJsonValue &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("number"))
        return ReportDocument::ValueType::Number;
    if (name == QLatin1String("date"))
        return ReportDocument::ValueType::Date;
    if (name == QLatin1String("dateTime"))
        return ReportDocument::ValueType::DateTime;
    return ReportDocument::ValueType::Text;
}

// A number the cell asks to show with fixed decimals; other texts as they are.
QString withDecimals(const QString &text, int decimals)
{
    // For example, "3.14159" with 2 decimals gives "3.14", and " 7 " with 1 gives "7.0". Decimals
    // are capped at 15, and text that is no number, such as "abc", is kept as it is.
    if (decimals < 0)
        return text;
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? QString::number(number, 'f', std::min(decimals, 15)) : text;
}

} // namespace

// One cell starting with "#" is enough, even when the other cells are plain text or "@" fields.
bool ReportDocument::Line::isDetail() const
{
    for (const Cell &cell : cells) {
        if (cell.text.startsWith(QLatin1Char('#')))
            return true;
    }
    return false;
}

// Only the layout is reset; data loaded earlier still applies. The margins return to 20 mm left
// and right and 5 mm top and bottom.
void ReportDocument::createReport(const QString &templateName, int orientation)
{
    m_templateName = templateName;
    m_orientation = orientation;
    m_margins = QMarginsF(20, 5, 20, 5);
    m_lines.clear();
    m_lineOpen = false;
    m_ended = false;
}

void ReportDocument::setMargins(const QJsonObject &parameters)
{
    // "Value" alone sets the height of the line being built (tenths of a
    // millimetre); the four sides set the page margins in millimetres.
    if (parameters.contains(QLatin1String("Value"))) {
        // A height sent while no line is open is dropped.
        if (m_lineOpen && !m_lines.isEmpty())
            m_lines.last().minimumHeight = parameters.value(QLatin1String("Value")).toInt();
        return;
    }
    // A missing side keeps its current value, so {"Left":10} changes only the left margin.
    m_margins = QMarginsF(parameters.value(QLatin1String("Left")).toDouble(m_margins.left()),
        parameters.value(QLatin1String("Top")).toDouble(m_margins.top()),
        parameters.value(QLatin1String("Right")).toDouble(m_margins.right()),
        parameters.value(QLatin1String("Bottom")).toDouble(m_margins.bottom()));
}

// The announced count is only stored; addCell appends without checking against it.
void ReportDocument::addLine(int announcedCells)
{
    Line line;
    line.announcedCells = announcedCells;
    m_lines.append(line);
    m_lineOpen = true;
}

void ReportDocument::addCell(const Cell &cell)
{
    // A cell outside any line starts one of its own rather than being lost.
    if (!m_lineOpen)
        addLine(1);
    // The line opened just above guarantees that last() exists here.
    m_lines.last().cells.append(cell);
}

void ReportDocument::endLine()
{
    // A cell sent after this opens a new line, and later cells join that line until the next
    // endLine.
    m_lineOpen = false;
}

bool ReportDocument::loadData(const QString &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    // The old data is cleared before the parse is checked, so a failed load leaves the report with
    // no data at all, not the previous data.
    m_masterFields.clear();
    m_detailFields.clear();
    m_rows.clear();
    if (!document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("the report data is no JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    // A missing array gives no fields; an entry that is no object gives a field with empty texts.
    for (const QJsonValue &value : root.value(QLatin1String("masterFields")).toArray()) {
        const QJsonObject field = value.toObject();
        m_masterFields.append({ textOf(field.value(QLatin1String("name"))),
            textOf(field.value(QLatin1String("dataField"))), textOf(field.value(QLatin1String("value"))) });
    }
    for (const QJsonValue &value : root.value(QLatin1String("detailFields")).toArray()) {
        const QJsonObject field = value.toObject();
        // Detail fields have no value of their own: each row supplies it under dataField.
        m_detailFields.append(
            { textOf(field.value(QLatin1String("name"))), textOf(field.value(QLatin1String("dataField"))), QString(),
                typeOf(field.value(QLatin1String("type"))), field.value(QLatin1String("decimals")).toInt(-1) });
    }
    // Rows come from detailData.itemList. A row that is no object becomes an empty object, whose
    // "#" cells show empty text.
    const QJsonArray rows
        = root.value(QLatin1String("detailData")).toObject().value(QLatin1String("itemList")).toArray();
    m_rows.reserve(rows.size());
    for (const QJsonValue &row : rows)
        m_rows.append(row.toObject());
    return true;
}

QString ReportDocument::cellText(const Cell &cell, int row) const
{
    return withDecimals(rawCellText(cell, row), cell.decimals);
}

QString ReportDocument::rawCellText(const Cell &cell, int row) const
{
    // The first master field with that name wins; for example, "@Title" with the field Title set
    // to "Sales" gives "Sales". An unknown name gives empty text.
    if (cell.text.startsWith(QLatin1Char('@'))) {
        const QString name = cell.text.mid(1);
        for (const Field &field : m_masterFields) {
            if (field.name == name)
                return field.value;
        }
        return QString();
    }
    if (cell.text.startsWith(QLatin1Char('#'))) {
        // Row -1 (a line painted once) and rows out of range give empty text.
        if (row < 0 || row >= m_rows.size())
            return QString();
        const QString name = cell.text.mid(1);
        for (const Field &field : m_detailFields) {
            if (field.name == name)
                return textOf(m_rows.at(row).value(field.dataField));
        }
        return QString();
    }
    // Any other text, including empty, is shown literally.
    return cell.text;
}

QStringList ReportDocument::detailHeader() const
{
    QStringList names;
    for (const Field &field : m_detailFields)
        names.append(field.name);
    return names;
}

QVector<QStringList> ReportDocument::detailRows() const
{
    QVector<QStringList> rows;
    rows.reserve(m_rows.size());
    // The texts follow the field order of detailHeader, so column i of every row belongs to header
    // i.
    for (const QJsonObject &row : m_rows) {
        QStringList texts;
        for (const Field &field : m_detailFields)
            texts.append(textOf(row.value(field.dataField)));
        rows.append(texts);
    }
    return rows;
}
