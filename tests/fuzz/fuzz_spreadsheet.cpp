// SpreadsheetBackend::readFirstSheet of a .xlsx or .csv file, then the CSV
// text of what it read. A first byte of 'c' makes the rest a .csv file.
// .xls files are read by a child process and are left out here.
#include "platform/spreadsheetbackend.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static int count = 0;
    if (size == 0)
        return 0;
    const bool csv = data[0] == 'c';
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (bytes.startsWith(QByteArray::fromHex("d0cf11e0")))
        return 0;
    // A file of its own each time: a refused file is remembered by its name,
    // size and time.
    const QString path = folder.filePath(QStringLiteral("input%1.%2").arg(++count).arg(csv ? "csv" : "xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    SpreadsheetBackend::Sheet sheet;
    QString error;
    if (SpreadsheetBackend::readFirstSheet(path, &sheet, &error) == SpreadsheetBackend::ReadResult::Ok) {
        SpreadsheetBackend::csvText(sheet);
        for (int r = 0; r < sheet.rowCount && r < 64; ++r) {
            for (int c = 0; c < sheet.columnCount && c < 64; ++c)
                SpreadsheetBackend::cellText(sheet.value(sheet.firstRow + r, sheet.firstColumn + c));
        }
    }
    QFile::remove(path);
    return 0;
}
