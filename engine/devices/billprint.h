#pragma once

#include "core/control.h"

#include <QVariant>

// Prints a bill, or opens its layout designer, with the bill-printing
// component a deployment supplies ("TavikBase.ocx", here libTavikBase.so beside
// the program). The component is a flat C interface; texts are UTF-16, every
// call but the first and the last returns 0 or more on success:
//   void *TavikBase_Create(void);
//   int TavikBase_AddTable(void *, const char16_t *name, int *index);
//   int TavikBase_AddColumn(void *, int table, const char16_t *caption, int one, int *index);
//   int TavikBase_AddRow(void *, int table, int *row);
//   int TavikBase_SetCellText(void *, int table, int row, int column, const char16_t *text);
//   int TavikBase_RunReport(void *, const char16_t *report, int mode, int one);
//   void TavikBase_Release(void *);
// The header table (one row) is table 0, the body table 1; columns are the
// keys of the column maps in sorted order. The component is loaded for each
// print or design and released and unloaded at its end, also when one of its
// calls fails (which ends the sequence and is logged).
class BillPrint : public Control
{
    Q_OBJECT
    Q_PROPERTY(QVariant HeaderData READ get_HeaderData WRITE set_HeaderData)
    Q_PROPERTY(QVariantList BodyData READ get_BodyData WRITE set_BodyData)
    Q_PROPERTY(QVariant HeaderColumns READ get_HeaderColumns WRITE set_HeaderColumns)
    Q_PROPERTY(QVariant BodyColumns READ get_BodyColumns WRITE set_BodyColumns)
public:
    BillPrint();

    QVariant get_HeaderData() const { return m_headerData; }
    void set_HeaderData(const QVariant &value);
    QVariantList get_BodyData() const { return m_bodyData; }
    void set_BodyData(const QVariantList &value) { m_bodyData = value; }
    QVariant get_HeaderColumns() const { return m_headerColumns; }
    void set_HeaderColumns(const QVariant &value);
    QVariant get_BodyColumns() const { return m_bodyColumns; }
    void set_BodyColumns(const QVariant &value);

public slots:
    void print();
    void design();

private:
    void run(int mode);

    QVariantMap m_headerData;
    QVariantList m_bodyData;
    QVariantMap m_headerColumns;
    QVariantMap m_bodyColumns;
};
