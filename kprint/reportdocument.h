#pragma once

#include <QJsonObject>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <QVector>

// One report as the engine describes it: the layout, built line by line from
// its commands, and the data it last handed over.
//
// Cell texts follow the engine's convention: "@name" stands for the value of
// the master field "name", "#name" for the detail field "name" of each row; a
// line of "#" cells is repeated once per row of the detail data.
class ReportDocument
{
public:
    struct Cell
    {
        QString text;
        int width = 0; // relative: every line spans the page
        int fontSize = 9;
        bool lines = false;
        bool wordWrap = true;
        int hAlign = 0; // 0 left, 1 centre, 2 right
        int vAlign = 1; // 0 top, 1 middle, 2 bottom
        int decimals = -1; // a number is shown with these decimals; -1: as it comes
    };
    struct Line
    {
        int announcedCells = 0;
        int minimumHeight = 0; // tenths of a millimetre
        QVector<Cell> cells;
        bool isDetail() const;
    };
    // What a detail field holds, when the engine says: the export writes
    // such cells as numbers or dates, everything else as text.
    enum class ValueType { Text, Number, Date, DateTime };
    struct Field
    {
        QString name;
        QString dataField;
        QString value;
        ValueType type = ValueType::Text;
        int decimals = -1;
    };

    // Layout commands, in the order the engine sends them.
    void createReport(const QString &templateName, int orientation);
    void setMargins(const QJsonObject &parameters);
    void addLine(int announcedCells);
    void addCell(const Cell &cell);
    void endLine();
    void endReport() { m_ended = true; }

    // The report-data document; false when it is no JSON object.
    bool loadData(const QString &json, QString *error);

    QString templateName() const { return m_templateName; }
    bool isLandscape() const { return m_orientation == 2; }
    QMarginsF marginsMillimetres() const { return m_margins; }
    bool isEnded() const { return m_ended; }
    const QVector<Line> &lines() const { return m_lines; }

    // The text a cell shows for a row of the detail data (-1: no row).
    QString cellText(const Cell &cell, int row) const;
    int rowCount() const { return m_rows.size(); }
    const QVector<Field> &masterFields() const { return m_masterFields; }
    const QVector<Field> &detailFields() const { return m_detailFields; }
    // The detail table: the detail fields' names, then one text per field per row.
    QStringList detailHeader() const;
    QVector<QStringList> detailRows() const;

private:
    QString rawCellText(const Cell &cell, int row) const;

    QString m_templateName;
    int m_orientation = 1;
    QMarginsF m_margins { 20, 5, 20, 5 };
    QVector<Line> m_lines;
    bool m_lineOpen = false;
    bool m_ended = false;

    QVector<Field> m_masterFields;
    QVector<Field> m_detailFields;
    QVector<QJsonObject> m_rows;
};
