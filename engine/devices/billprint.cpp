/*
 * Prints or designs a bill through a library that is loaded for one call only. run builds a
 * Component, which loads the library, resolves its seven exports and creates a report object.
 * fillTable then adds the header table with its single row and the body table with its rows, one
 * cell at a time, and RunReport is called with the mode. Every result goes through succeeded, so
 * the first negative one is logged and ends the sequence; the Component's destructor then releases
 * the report and unloads the library.
 */
#include "devices/billprint.h"

#include "core/logutils.h"
#include "platform/vendorlibrary.h"

#include <QLibrary>

namespace {

const char componentName[] = "TavikBase.ocx";

QVariantMap mapOrEmpty(const QVariant &value)
{
    // Anything but a map, a list included, becomes an empty map, so the property then holds no
    // columns or header values at all.
    return value.type() == QVariant::Map ? value.toMap() : QVariantMap();
}

const char16_t *utf16(const QString &text)
{
    // Points into the string's own buffer, so it is valid only while that QString lives; callers
    // pass temporaries that last until the export returns.
    return reinterpret_cast<const char16_t *>(text.utf16());
}

// The component for one print: loaded, its report object created, and both
// released again when this goes out of scope, whatever happened in between.
class Component
{
public:
    using Create = void *(*)();
    using Release = void (*)(void *);
    using AddTable = int (*)(void *, const char16_t *, int *);
    using AddColumn = int (*)(void *, int, const char16_t *, int, int *);
    using AddRow = int (*)(void *, int, int *);
    using SetCellText = int (*)(void *, int, int, int, const char16_t *);
    using RunReport = int (*)(void *, const char16_t *, int, int);

    Component()
        : m_library(VendorLibrary::filePath(QLatin1String(componentName)))
    {
        if (!m_library.load()) {
            m_error = VendorLibrary::loadError(m_library);
            return;
        }
        create = reinterpret_cast<Create>(m_library.resolve("TavikBase_Create"));
        release = reinterpret_cast<Release>(m_library.resolve("TavikBase_Release"));
        addTable = reinterpret_cast<AddTable>(m_library.resolve("TavikBase_AddTable"));
        addColumn = reinterpret_cast<AddColumn>(m_library.resolve("TavikBase_AddColumn"));
        addRow = reinterpret_cast<AddRow>(m_library.resolve("TavikBase_AddRow"));
        setCellText = reinterpret_cast<SetCellText>(m_library.resolve("TavikBase_SetCellText"));
        runReport = reinterpret_cast<RunReport>(m_library.resolve("TavikBase_RunReport"));
        // A missing export leaves report null, so isReady stays false and the destructor never
        // calls a null release.
        if (!create || !release || !addTable || !addColumn || !addRow || !setCellText || !runReport) {
            m_error = QStringLiteral("缺少接口函数");
            return;
        }
        report = create();
        if (!report)
            m_error = QStringLiteral("无法创建报表对象");
    }

    ~Component()
    {
        // report is set only after all seven exports resolved, so release is never null here.
        if (report)
            release(report);
        if (m_library.isLoaded())
            m_library.unload();
    }

    bool isReady() const { return report != nullptr; }
    QString errorString() const { return m_error; }

    void *report = nullptr;
    Create create = nullptr;
    Release release = nullptr;
    AddTable addTable = nullptr;
    AddColumn addColumn = nullptr;
    AddRow addRow = nullptr;
    SetCellText setCellText = nullptr;
    RunReport runReport = nullptr;

private:
    QLibrary m_library;
    QString m_error;
};

// Stops the sequence at the first failed call and says which.
bool succeeded(int result, const char *call)
{
    // Zero and positive results count as success; only a negative one stops the sequence.
    if (result >= 0)
        return true;
    LogUtils::error(QStringLiteral("TavikBase.ocx 的 %1 失败：%2").arg(QLatin1String(call)).arg(result));
    return false;
}

// The index AddTable writes back is ignored; the table is addressed afterwards by the number the
// caller passes.
bool fillTable(Component &c, int table, const QString &name, const QVariantMap &columns, const QVariantList &rows)
{
    int ignored = 0;
    if (!succeeded(c.addTable(c.report, utf16(name), &ignored), "AddTable"))
        return false;
    // QVariantMap keys come sorted and the captions are the map's values: columns {"b": "Qty",
    // "a": "Name"} give column 0 "Name" and column 1 "Qty".
    const QStringList keys = columns.keys();
    for (const QString &key : keys) {
        if (!succeeded(c.addColumn(c.report, table, utf16(columns.value(key).toString()), 1, &ignored), "AddColumn"))
            return false;
    }
    for (int r = 0; r < rows.size(); ++r) {
        if (!succeeded(c.addRow(c.report, table, &ignored), "AddRow"))
            return false;
        // A row that is not a map reads as empty, and a missing key reads as "", so such cells get
        // empty text rather than being skipped.
        const QVariantMap row = rows.at(r).toMap();
        for (int column = 0; column < keys.size(); ++column) {
            const QString text = row.value(keys.at(column)).toString();
            if (!succeeded(c.setCellText(c.report, table, r, column, utf16(text)), "SetCellText"))
                return false;
        }
    }
    return true;
}

} // namespace

BillPrint::BillPrint() = default;

void BillPrint::set_HeaderData(const QVariant &value)
{
    m_headerData = mapOrEmpty(value);
}

void BillPrint::set_HeaderColumns(const QVariant &value)
{
    m_headerColumns = mapOrEmpty(value);
}

void BillPrint::set_BodyColumns(const QVariant &value)
{
    m_bodyColumns = mapOrEmpty(value);
}

void BillPrint::print()
{
    run(0);
}

void BillPrint::design()
{
    run(1);
}

void BillPrint::run(int mode)
{
    Component component;
    if (!component.isReady()) {
        LogUtils::error(QStringLiteral("TavikBase.ocx 不可用：%1").arg(component.errorString()));
        return;
    }
    // The header map is sent as exactly one row, even when it is empty.
    if (!fillTable(component, 0, QStringLiteral("表1"), m_headerColumns, { m_headerData }))
        return;
    if (!fillTable(component, 1, QStringLiteral("表2"), m_bodyColumns, m_bodyData))
        return;
    // Mode 0 prints and 1 opens the designer; a failure here is only logged, as nothing follows
    // it.
    succeeded(component.runReport(component.report, utf16(QStringLiteral("lszd")), mode, 1), "RunReport");
}
