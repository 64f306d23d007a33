/*
 * Checks that FileUtils::getFileVersion reads the product version from a Windows program image,
 * and returns an empty string for anything it cannot read. peImage builds that image byte by byte
 * with put16 and put32: headers, one section, and a resource tree whose leaf points at a version
 * record. productVersion writes each variant, whole or cut short, to a temporary folder and
 * compares the result. otherFiles covers a non-Windows file, a missing file and how a relative
 * name is resolved.
 */
#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

namespace {

void put16(QByteArray &image, int offset, quint16 value)
{
    // Little-endian, low byte first: 0x14C is stored as 0x4C then 0x01.
    image[offset] = char(value & 0xFF);
    image[offset + 1] = char(value >> 8);
}

void put32(QByteArray &image, int offset, quint32 value)
{
    // Two little-endian halves, so 0x00050006 is stored as 0x0006 followed by 0x0005.
    put16(image, offset, quint16(value & 0xFFFF));
    put16(image, offset + 2, quint16(value >> 16));
}

// A Windows program image of the smallest useful form: one section holding
// a resource tree whose version record states file version 1.2.3.4 and
// product version 5.6.7.8 (or a resource of another type instead).
QByteArray peImage(bool pe32Plus, quint32 resourceType = 16)
{
    QByteArray image(0x400, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The offset at 0x3C tells where the signature and headers start: here 0x40, right after the
    // 64-byte DOS header.
    put32(image, 0x3C, 0x40);
    put32(image, 0x40, 0x00004550);
    const int coff = 0x44;
    // The optional header is a fixed part plus 16 data directories of 8 bytes each: 96 + 128 = 224
    // for PE32, 112 + 128 = 240 for PE32+.
    const int optionalSize = pe32Plus ? 240 : 224;
    put16(image, coff, pe32Plus ? 0x8664 : 0x14C);
    put16(image, coff + 2, 1);
    put16(image, coff + 16, optionalSize);
    const int optional = coff + 20;
    put16(image, optional, pe32Plus ? 0x20B : 0x10B);
    const int directories = optional + (pe32Plus ? 112 : 96);
    // Sixteen data directories are declared. Entry 2, the resource table, is set on the next two
    // lines to RVA 0x1000 and size 0x100.
    put32(image, optional + (pe32Plus ? 108 : 92), 16);
    put32(image, directories + 2 * 8, 0x1000);
    put32(image, directories + 2 * 8 + 4, 0x100);

    const int section = optional + optionalSize;
    image.replace(section, 5, ".rsrc");
    // The section maps RVA 0x1000 to file offset 0x200, so an RVA inside it lies at RVA - 0x1000 +
    // 0x200 in the file.
    put32(image, section + 8, 0x100);
    put32(image, section + 12, 0x1000);
    put32(image, section + 16, 0x200);
    put32(image, section + 20, 0x200);

    const int rsrc = 0x200;
    // type directory -> name directory -> language directory -> data entry
    put16(image, rsrc + 14, 1);
    // Each directory is 16 bytes, with its single ID entry right after it. Type 16 is the version
    // type; another value such as 3 leaves no version resource to find.
    put32(image, rsrc + 16, resourceType);
    // The high bit marks the offset as a subdirectory. The language entry below lacks it, so its
    // 0x48 points at a data entry.
    put32(image, rsrc + 20, 0x80000000u | 0x18);
    put16(image, rsrc + 0x18 + 14, 1);
    put32(image, rsrc + 0x18 + 16, 1);
    put32(image, rsrc + 0x18 + 20, 0x80000000u | 0x30);
    put16(image, rsrc + 0x30 + 14, 1);
    put32(image, rsrc + 0x30 + 16, 0x804);
    put32(image, rsrc + 0x30 + 20, 0x48);
    // The data entry holds an RVA, not a file offset: 0x1000 + 0x58 maps to 0x200 + 0x58, where
    // the record starts.
    put32(image, rsrc + 0x48, 0x1000 + 0x58);
    put32(image, rsrc + 0x48 + 4, 92);

    const int info = rsrc + 0x58;
    // Record length 92 is 40 bytes of header and key plus the 52 bytes of fixed info given as the
    // value length.
    put16(image, info, 92);
    put16(image, info + 2, 52);
    const QString key = QStringLiteral("VS_VERSION_INFO");
    for (int i = 0; i < key.size(); ++i)
        put16(image, info + 6 + 2 * i, key.at(i).unicode());
    // The 15 UTF-16 key characters end at info + 36. The terminator takes 2 more bytes, and
    // padding to a 4-byte boundary puts the fixed info at 40.
    const int fixed = info + 40;
    put32(image, fixed, 0xFEEF04BD);
    put32(image, fixed + 4, 0x00010000);
    put32(image, fixed + 8, 0x00010002);
    put32(image, fixed + 12, 0x00030004);
    // The product version halves 0x00050006 and 0x00070008 read as 5.6 and 7.8, giving the
    // expected 5.6.7.8.
    put32(image, fixed + 16, 0x00050006);
    put32(image, fixed + 20, 0x00070008);
    return image;
}

} // namespace

class TestFileVersion : public QObject
{
    Q_OBJECT
private slots:
    void productVersion_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("32-bit image: the product version") << peImage(false) << "5.6.7.8";
        QTest::newRow("64-bit image") << peImage(true) << "5.6.7.8";
        QTest::newRow("no version resource") << peImage(false, 3) << "";
        // The cut at 0x270 falls 24 bytes into the record at 0x258, before the key ends and before
        // the fixed info starts.
        QTest::newRow("cut off inside the record") << peImage(false).left(0x200 + 0x70) << "";
        // Only the first 64 bytes survive: the header offset at 0x3C is there, but nothing it
        // points at.
        QTest::newRow("only a DOS header") << peImage(false).left(0x40) << "";
        // Starts with MZ but is far shorter than the headers.
        QTest::newRow("text") << QByteArray("MZ is not enough") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void productVersion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("prog.exe"), bytes));
        QCOMPARE(FileUtils::getFileVersion(dir.filePath("prog.exe")), expected);
    }

    void otherFiles()
    {
        // This test program itself is an ELF file.
        QCOMPARE(FileUtils::getFileVersion(QCoreApplication::applicationFilePath()), QString());
        QCOMPARE(FileUtils::getFileVersion("no-such-program.exe"), QString());
        // Relative names lie in the program folder, whatever the current directory.
        const QString name = QStringLiteral("tst_fileversion_prog.exe");
        // The image goes next to the test program, where a bare name is looked up.
        QVERIFY(writeFile(FileUtils::appFilePath(name), peImage(false)));
        QTemporaryDir elsewhere;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        const QString version = FileUtils::getFileVersion(name);
        // The old directory is restored and the file removed before comparing, because a failing
        // QCOMPARE returns at once and would skip both.
        QDir::setCurrent(previous);
        QFile::remove(FileUtils::appFilePath(name));
        QCOMPARE(version, QString("5.6.7.8"));
    }
};

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
