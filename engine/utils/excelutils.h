#pragma once

#include "core/scriptlist.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QVariant>

// Script utility object for spreadsheets: reads the first sheet of a
// workbook a customer brings and exports row lists as formatted workbooks.
// One instance per script engine; the rows of the last whole-sheet read are
// kept until the next read or free(): process-wide when native code asked
// for them, as the script's own array when a script did.
class ExcelUtils : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit ExcelUtils(QObject *parent = nullptr);
    ~ExcelUtils() override;

    // A sheet's CSV text as row maps keyed by the fields of its first line.
    static QVariantList rowsFromCsv(const QString &csvText);

public slots:
    void open(const QString &value);
    ScriptList read(const QString &value);
    QVariantList readRow(const QString &fileName, int start, int num);
    QVariantList readRow(const QString &fileName, int start);
    int getRowCount(const QString &fileName);
    int getColumnCount(const QString &fileName);
    bool write(const QString &value, const QVariantList &data, const QVariantList &dataHead);
    void free();
    bool canStartOffice();

private:
    QScriptValue m_keptArray;
};
