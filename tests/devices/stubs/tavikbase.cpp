// A stand-in for the bill-printing component. A cell text "失败" makes
// SetCellText fail.
#include "stubrecord.h"

namespace {

// The number of Create calls minus Release calls. Its address is also the handle that each Create
// returns.
int objects = 0;

QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

} // namespace

STUB_EXPORT void *TavikBase_Create()
{
    stubRecord(QStringLiteral("Create"));
    ++objects;
    // Every object gets this same pointer, so handles cannot be told apart.
    return &objects;
}

STUB_EXPORT void TavikBase_Release(void *)
{
    // The handle is ignored, and the count drops even for a handle that was never created.
    --objects;
    stubRecord(QStringLiteral("Release"));
}

STUB_EXPORT int TavikBase_AddTable(void *, const char16_t *name, int *index)
{
    stubRecord(QStringLiteral("AddTable %1").arg(text(name)));
    *index = 0;
    return 0;
}

STUB_EXPORT int TavikBase_AddColumn(void *, int table, const char16_t *caption, int one, int *index)
{
    stubRecord(QStringLiteral("AddColumn %1 %2 %3").arg(table).arg(text(caption)).arg(one));
    *index = 0;
    return 0;
}

STUB_EXPORT int TavikBase_AddRow(void *, int table, int *row)
{
    stubRecord(QStringLiteral("AddRow %1").arg(table));
    *row = 0;
    return 0;
}

STUB_EXPORT int TavikBase_SetCellText(void *, int table, int row, int column, const char16_t *value)
{
    stubRecord(QStringLiteral("SetCellText %1 %2 %3 %4").arg(table).arg(row).arg(column).arg(text(value)));
    // This is the only call that can fail: it returns a negative code when the text is "失败", and 0
    // for any other text.
    return text(value) == QStringLiteral("失败") ? -2147467259 : 0;
}

STUB_EXPORT int TavikBase_RunReport(void *, const char16_t *report, int mode, int one)
{
    stubRecord(QStringLiteral("RunReport %1 %2 %3").arg(text(report)).arg(mode).arg(one));
    return 0;
}

// Tells the test that the library really left the process.
__attribute__((destructor)) static void unloaded()
{
    // This runs when the library is unloaded. A nonzero count here means some objects were created
    // but never released.
    stubRecord(QStringLiteral("unloaded, objects left %1").arg(objects));
}
