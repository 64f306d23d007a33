/*
 * Tests FileUtils' static helpers against files in a temporary folder: copying, binary and text
 * input and output in several encodings, MD5, deleting trees that hold links, path facts and
 * dates, XML generation, desktop hand-over and icons. initTestCase sets root and sends every file
 * URL handed to the desktop into UrlRecorder. Tests that pass relative paths first make root the
 * current directory. cleanup restores that directory and empties the recorder after every test and
 * data row, so the tests do not depend on each other's order.
 */
#include "utils/fileutils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include "applogtail.h"
#include "testfiles.h"

// Takes the URLs the engine hands to the desktop instead of starting programs.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Holds the URLs in the order they were handed over.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name given in setUrlHandler, so renaming it stops
    // the recording.
    void open(const QUrl &url) { urls.append(url); }
};

class TestFileUtils : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString root;
    // The working directory at start, put back by cleanup because several tests change it.
    QString previousCurrent;
    UrlRecorder recorder;

    // The name may hold subfolders, e.g. "info/photo.final.JPG".
    QString path(const QString &name) const { return root + "/" + name; }

private slots:
    void initTestCase()
    {
        root = dir.path();
        previousCurrent = QDir::currentPath();
        // No desktop of the person running the tests is touched: no file
        // manager can answer, and the URLs handed over are only recorded.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vesk-test-bus");
        // Must be in place before any openFolder or openFile call. It is removed in
        // cleanupTestCase, before the recorder is destroyed.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
    }

    void cleanup()
    {
        QDir::setCurrent(previousCurrent);
        recorder.urls.clear();
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    // Each list holds the names of the first, second and third copy. For "a.tar.gz", the base "a"
    // runs to the first dot and the suffix "gz" follows the last, so ".tar" drops out and the
    // second copy is "a - 副本.gz".
    void copyWithoutCoverFindsAFreeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("one suffix") << "a.txt"
                                    << QStringList { "a.txt", QString::fromUtf8("a - 副本.txt"),
                                           QString::fromUtf8("a - 副本 - 副本.txt") };
        // The base name ends at the first dot, the suffix starts after the last.
        QTest::newRow("several dots") << "a.tar.gz"
                                      << QStringList { "a.tar.gz", QString::fromUtf8("a - 副本.gz"),
                                             QString::fromUtf8("a - 副本 - 副本.gz") };
        QTest::newRow("no dot") << "README"
                                << QStringList { "README", QString::fromUtf8("README - 副本"),
                                       QString::fromUtf8("README - 副本 - 副本") };
    }
    // Without overwriting, each copy into the same folder adds exactly one file, named copies[i]
    // and holding the source's bytes. After that, the two-argument call replaces the changed file
    // with the source's bytes.
    void copyWithoutCoverFindsAFreeName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, copies);
        QTemporaryDir target;
        const QString source = path(name);
        QVERIFY(writeFile(source, "content of " + name.toUtf8()));
        for (int i = 0; i < copies.size(); ++i) {
            // Into an existing folder: the source's name inside it.
            QVERIFY(FileUtils::copyFile(source, target.path(), false));
            QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), i + 1);
            QCOMPARE(readFile(target.filePath(copies.at(i))), readFile(source));
        }
        QVERIFY(writeFile(target.filePath(name), "changed"));
        QVERIFY(FileUtils::copyFile(source, target.filePath(name)));
        QCOMPARE(readFile(target.filePath(name)), readFile(source));
    }

    // Replacing a file must never destroy it when no copy can be made.
    void failedOverwriteLeavesDestinationWhole_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("missing source") << "no-such-file.txt";
        // "srcfolder" is created in root and the current directory is root, so this relative
        // source names an existing folder.
        QTest::newRow("folder as source") << "srcfolder";
        QTest::newRow("empty name") << "";
    }
    void failedOverwriteLeavesDestinationWhole()
    {
        QFETCH(QString, source);
        QTemporaryDir target;
        QVERIFY(QDir(root).mkpath("srcfolder"));
        QDir::setCurrent(root);
        const QString destination = target.filePath("keep.txt");
        QVERIFY(writeFile(destination, "precious"));
        QVERIFY(!FileUtils::copyFile(source, destination, true));
        QCOMPARE(readFile(destination), QByteArray("precious"));
        // The listing includes hidden entries, so any leftover temporary file from the failed copy
        // would show here.
        QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "keep.txt" });
    }

    void binaryBytes_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QByteArray>("bytes");
        // 65 gives 0x41, -1 gives 0xFF, 256.7 truncates to 256 whose low byte is 0x00, and "AB"
        // adds 0x41 0x42.
        QTest::newRow("numbers and text")
            << QVariant(QVariantList { 65, -1, 256.7, "AB" }) << QByteArray("\x41\xFF\x00\x41\x42", 5);
        // -1.9 truncates to -1 (0xFF), -256 keeps low byte 0x00, 511 is 0x1FF giving 0xFF, and
        // -129 is 0xFF7F giving 0x7F.
        QTest::newRow("negative fraction truncates toward zero")
            << QVariant(QVariantList { -1.9, -256.0, 511.0, qlonglong(-129) }) << QByteArray("\xFF\x00\xFF\x7F", 4);
        QTest::newRow("not finite gives zero")
            << QVariant(QVariantList { qQNaN(), qInf() }) << QByteArray("\x00\x00", 2);
        QTest::newRow("chinese text in the locale's code page")
            << QVariant(QVariantList { QString::fromUtf8("中") }) << QString::fromUtf8("中").toLocal8Bit();
        QTest::newRow("byte array element")
            << QVariant(QVariantList { QByteArray("\x01\x02", 2) }) << QByteArray("\x01\x02", 2);
        // A value that is not a list is written as its raw bytes, zero byte included.
        QTest::newRow("not a list") << QVariant(QByteArray("raw\0bytes", 9)) << QByteArray("raw\0bytes", 9);
        QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray();
    }
    void binaryBytes()
    {
        QFETCH(QVariant, data);
        QFETCH(QByteArray, bytes);
        // The old content is longer than any expected result, so a write that did not truncate
        // would leave trailing bytes and fail the comparison.
        QVERIFY(writeFile(path("bin.dat"), "older and longer content"));
        QVERIFY(FileUtils::writeBinary(path("bin.dat"), data));
        QCOMPARE(readFile(path("bin.dat")), bytes);
        QVariantList numbers;
        // getBinary returns each byte as a signed number, e.g. 0xFF as -1 and 0x41 as 65, so the
        // expected list is built the same way.
        for (const char b : bytes)
            numbers << int(qint8(b));
        QCOMPARE(FileUtils::getBinary(path("bin.dat")), numbers);
    }

    void binaryFailures()
    {
        QVERIFY(!FileUtils::writeBinary(path("missing-folder/x.dat"), QVariantList { 1 }));
        // root is a folder, so it cannot be opened as a file to write.
        QVERIFY(!FileUtils::writeBinary(root, QVariantList { 1 }));
        QVERIFY(FileUtils::getBinary(path("missing.dat")).isEmpty());
        QCOMPARE(FileUtils::getDataSize(QByteArray("abc")), 3);
    }

    void textReadWrite()
    {
        const QString text = QString::fromUtf8("皮肤 { color: red; }\n第二行");
        // writeText and readFile resolve against the program folder.
        QTemporaryDir inProgram(FileUtils::getAppPath() + "/tst_text_XXXXXX");
        const QString relative = QFileInfo(inProgram.path()).fileName() + "/skin.qss";
        QVERIFY(FileUtils::writeText(relative, text));
        // readFile returns the raw bytes, which writeText produced with the locale's codec.
        QCOMPARE(FileUtils::readFile(relative), QTextCodec::codecForLocale()->fromUnicode(text));
        QCOMPARE(FileUtils::readAllTextFullPath(inProgram.path() + "/skin.qss"), text);
        // A file that cannot be written is reported.
        QVERIFY(!FileUtils::writeText(relative + "/sub.txt", text));
        QVERIFY(!FileUtils::writeText(QFileInfo(inProgram.path()).fileName() + "/nofolder/x.txt", text));
        QVERIFY(FileUtils::readAllTextFullPath(path("missing.txt")).isEmpty());
        QVERIFY(FileUtils::readFile(path("missing.txt")).isEmpty());

        // createFile writes bytes under the current directory.
        QDir::setCurrent(root);
        // The length is given explicitly so the zero byte is part of the content.
        FileUtils::createFile("created.bin", QByteArray("a\0b", 3));
        QCOMPARE(readFile(path("created.bin")), QByteArray("a\0b", 3));
    }

    // A text file saved on a Chinese desktop is GBK, one saved here UTF-8:
    // both read as the same text, whatever the locale.
    void textFilesInEitherEncoding_data()
    {
        const QString text = QStringLiteral("会员名单\n王芳,13800138000\n");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << text.toUtf8() << text;
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + text.toUtf8() << text;
        QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(text) << text;
        // Short GBK that is valid UTF-8 as well.
        const QString shortText = QStringLiteral("石头\n肖战");
        QTest::newRow("short GBK") << QTextCodec::codecForName("GBK")->fromUnicode(shortText) << shortText;
    }
    void textFilesInEitherEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QVERIFY(writeFile(path("members.txt"), bytes));
        // The locale codec is global to the process, so the saved one is put back for later tests.
        QTextCodec *saved = QTextCodec::codecForLocale();
        for (const char *locale : { "UTF-8", "GBK" }) {
            QTextCodec::setCodecForLocale(QTextCodec::codecForName(locale));
            // Both readers must give the same text under a UTF-8 and a GBK locale.
            QCOMPARE(FileUtils::readLocalText(path("members.txt")), text);
            QCOMPARE(FileUtils::readAllTextFullPath(path("members.txt")), text);
        }
        QTextCodec::setCodecForLocale(saved);
    }

    // A mark names the encoding for readLocalText as for the other readers,
    // and the zero bytes of UTF-16 end nothing.
    void readLocalTextHonoursTheMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString lines = QString::fromUtf8("第一行\r\n第二行");
        QByteArray le("\xFF\xFE");
        // The FF FE mark followed by the string's UTF-16 code units as they lie in memory.
        le += QByteArray(reinterpret_cast<const char *>(lines.utf16()), lines.size() * 2);
        QTest::newRow("UTF-16LE with its mark") << le << lines;
        // The input string starts with the mark character U+FEFF, so the encoded bytes start with
        // the big-endian mark. The expected text omits it, so the readers must drop the mark.
        QTest::newRow("UTF-16BE with its mark") << QTextCodec::codecForName("UTF-16BE")
                                                       ->fromUnicode(QString::fromUtf8("\xEF\xBB\xBF"
                                                                                       "abc王"))
                                                << QString::fromUtf8("abc王");
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + lines.toUtf8() << lines;
        // 前 and 后 each take three UTF-8 bytes around a zero byte, 7 in all, and the decoded text
        // must keep the zero character and what follows.
        QTest::newRow("a zero byte inside") << QByteArray("前\0后", 7) << QString::fromUtf8("前\0后", 7);
    }
    void readLocalTextHonoursTheMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QVERIFY(writeFile(path("local.txt"), bytes));
        QCOMPARE(FileUtils::readLocalText(path("local.txt")), text);
        QCOMPARE(FileUtils::readAllTextFullPath(path("local.txt")), text);
    }

    void readLocalTextLogsFailures()
    {
        // Created before the call, so only log text written by this read is checked.
        AppLogTail log;
        QVERIFY(FileUtils::readLocalText(path("missing.txt")).isEmpty());
        QVERIFY(log.newText().contains(QString::fromUtf8("文件不存在")));
    }

    void md5DigestsTheBytes()
    {
        // The zero and high bytes mean a read that stopped at a zero or decoded text would hash
        // different bytes.
        const QByteArray bytes("\x00\xFF\xD6\xD0 binary\r\n", 12);
        QVERIFY(writeFile(path("digest.bin"), bytes));
        QCOMPARE(FileUtils::fileMd5(path("digest.bin")),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QCOMPARE(FileUtils::fileMd5(path("missing.bin")), QString());
    }

    // A link inside the tree is removed as a link; what it points to stays.
    void deleteDirNeverFollowsLinksOut()
    {
        QTemporaryDir outside;
        QVERIFY(writeFile(outside.filePath("keep/data.db"), "records"));
        const QString tree = path("tree");
        QVERIFY(writeFile(tree + "/a.txt", "a"));
        QVERIFY(writeFile(tree + "/sub/b.txt", "b"));
        QVERIFY(QFile::link(outside.filePath("keep"), tree + "/sub/link-to-folder"));
        QVERIFY(QFile::link(outside.filePath("keep/data.db"), tree + "/link-to-file"));
        // A dangling link must not stop the delete.
        QVERIFY(QFile::link(outside.filePath("gone"), tree + "/dangling"));

        QVERIFY(FileUtils::deleteDir(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(readFile(outside.filePath("keep/data.db")), QByteArray("records"));

        // The folder named is itself a link: only the link goes.
        QVERIFY(QFile::link(outside.filePath("keep"), path("toplink")));
        QVERIFY(FileUtils::deleteDir(path("toplink")));
        // isSymLink is false once the link entry is gone, while data.db outside is unchanged.
        QVERIFY(!QFileInfo(path("toplink")).isSymLink());
        QCOMPARE(readFile(outside.filePath("keep/data.db")), QByteArray("records"));
    }

    void deleteDirResults()
    {
        // A folder that does not exist counts as deleted.
        QVERIFY(FileUtils::deleteDir(path("never-there")));
        QVERIFY(writeFile(path("plain.txt"), "x"));
        // A plain file is not a folder: the call fails and the file stays.
        QVERIFY(!FileUtils::deleteDir(path("plain.txt")));
        QVERIFY(QFileInfo::exists(path("plain.txt")));
        // Hidden entries are not removed, so their folder stays.
        QVERIFY(writeFile(path("withhidden/.keep"), "x"));
        QVERIFY(writeFile(path("withhidden/visible.txt"), "x"));
        QVERIFY(!FileUtils::deleteDir(path("withhidden")));
        QVERIFY(QFileInfo::exists(path("withhidden/.keep")));
        QVERIFY(!QFileInfo::exists(path("withhidden/visible.txt")));

        FileUtils::deleteFile(path("plain.txt"));
        QVERIFY(!QFileInfo::exists(path("plain.txt")));
        QVERIFY(FileUtils::makeDir(path("one")));
        // makeDir creates one level only and fails when the parent is missing. makePath creates
        // the whole chain.
        QVERIFY(!FileUtils::makeDir(path("two/three")));
        QVERIFY(FileUtils::makePath(path("two/three")));
        QVERIFY(FileUtils::isDir(path("two/three")));
        QVERIFY(!FileUtils::isDir(path("withhidden/.keep")));
    }

    void pathInformation()
    {
        QVERIFY(writeFile(path("info/photo.final.JPG"), QByteArray(1234, 'x')));
        QDir::setCurrent(root);
        // The relative name resolves against the current directory, which is root, so Path is
        // absolute.
        const QVariantMap info = FileUtils::getPathInfo("info/photo.final.JPG");
        QCOMPARE(info.value("Name").toString(), QString("photo.final.JPG"));
        QCOMPARE(info.value("Path").toString(), path("info/photo.final.JPG"));
        QCOMPARE(info.value("Dir").toString(), path("info"));
        // Ext is the text after the last dot with its case kept, so "JPG" and not "final.JPG".
        QCOMPARE(info.value("Ext").toString(), QString("JPG"));
        QCOMPARE(FileUtils::getPathInfo("info").value("Ext").toString(), QString());
        QVERIFY(FileUtils::getPathInfo("missing").isEmpty());

        QCOMPARE(FileUtils::getFilePath("info/photo.final.JPG"), path("info/"));
        // The folder part always ends in a slash, so even an empty name gives "/".
        QCOMPARE(FileUtils::getFilePath(""), QString("/"));
        QCOMPARE(FileUtils::getFileName("info/photo.final.JPG"), QString("photo.final.JPG"));
        QCOMPARE(FileUtils::getFileName(""), QString());
        QCOMPARE(FileUtils::getFileSize("info/photo.final.JPG"), 1234);
        // A missing file reports size 0 rather than failing.
        QCOMPARE(FileUtils::getFileSize("missing"), 0);
    }

    void fileDates()
    {
        const QString file = path("dated.txt");
        QVERIFY(writeFile(file, "x"));
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        QFile handle(file);
        QVERIFY(handle.open(QIODevice::ReadWrite));
        // Only the modification time moves back, so the creation time is still today and the two
        // readers can be told apart.
        QVERIFY(handle.setFileTime(old, QFileDevice::FileModificationTime));
        handle.close();
        // The creation date, not the modification date.
        QCOMPARE(FileUtils::getFileDate(file), QDate::currentDate().toString("yyyy-MM-dd"));
        // Formatted with dashes in the time part, e.g. 04:05:06 becomes "04-05-06".
        QCOMPARE(FileUtils::getFolderLastModifyDate(file), QString("2001-02-03 04-05-06"));
        QCOMPARE(FileUtils::getFileDate(path("missing")), QString());
        QCOMPARE(FileUtils::getFolderLastModifyDate(path("missing")), QString());
    }

    void generateXmlText()
    {
        QDir::setCurrent(root);
        QVERIFY(writeFile(path("res/a&b.jpg"), "12345"));
        // Each config item's file path is relative to the current directory, and its escaped name
        // is written back still escaped.
        QVERIFY(writeFile(path("list.xml"),
            "<config><item><file>res/a&amp;b.jpg</file></item><item><file>res/none.jpg</file></item></config>"));
        QVariantList story;
        for (int i = 0; i < 13; ++i)
            story << QVariantMap { { "url", QString("%1/s<%2>.jpg").arg(root).arg(i) } };
        QVERIFY(writeFile(path("s<12>.jpg"), "xy"));

        QString expected = "<config>";
        expected += QString(" <item> <FileName>res/a&amp;b.jpg</FileName><FileSize>5</FileSize>"
                            "<FullPath>%1/res/a&amp;b.jpg</FullPath><Flags>0</Flags></item>")
                        .arg(root);
        expected += QString(" <item> <FileName>res/none.jpg</FileName><FileSize>0</FileSize>"
                            "<FullPath>%1/res/none.jpg</FullPath><Flags>0</Flags></item>")
                        .arg(root);
        // Story items take "story/" plus the file name from the URL, escaped, and the URL as
        // FullPath. Only s<12>.jpg exists, so it alone gets size 2 ("xy") and Flags 1. Both config
        // items have Flags 0 whether or not their file exists.
        for (int i = 0; i < 13; ++i)
            expected += QString(" <item> <FileName>story/s&lt;%2&gt;.jpg</FileName><FileSize>%3</FileSize>"
                                "<FullPath>%1/s&lt;%2&gt;.jpg</FullPath><Flags>%4</Flags></item>")
                            .arg(root)
                            .arg(i)
                            .arg(i == 12 ? 2 : 0)
                            .arg(i == 12 ? 1 : 0);
        expected += "</config>";
        QCOMPARE(FileUtils::generateXml("list.xml", story), expected);
        // With no list file the result is empty, even though story entries were given.
        QCOMPARE(FileUtils::generateXml("missing.xml", story), QString());
    }

    void generateXmlFromVariantDataText()
    {
        const QVariantList list = { QVariantMap { { "url", "/photos/2024/1.jpg" }, { "memo", "" },
                                        { "text", "a < b && c ]]> d" }, { "Price", 9.5 }, { "name", "<b>" } },
            QVariant("not a map"), QVariantMap { { "url", "" } } };
        // Elements come out in sorted key order, so "Price" precedes "memo". The text value goes
        // in CDATA, its "]]>" split over two sections, while the name value is escaped. The URL's
        // folder becomes "story/". A non-map element gives an empty item, and an empty URL stays
        // empty.
        QCOMPARE(FileUtils::generateXmlFromVariantData(list),
            QString("<config>"
                    "<item><Price>9.5</Price><memo></memo>"
                    "<name>&lt;b&gt;</name>"
                    "<text><![CDATA[a < b && c ]]]]><![CDATA[> d]]></text>"
                    "<url>story/1.jpg</url></item>"
                    "<item></item>"
                    "<item><url></url></item>"
                    "</config>"));
        // An empty list gives an empty string, not an empty config element.
        QCOMPARE(FileUtils::generateXmlFromVariantData({}), QString());
    }

    void desktopHandOver()
    {
        QVERIFY(writeFile(path("shown/file.txt"), "x"));
        QDir::setCurrent(root);
        // Without a file manager to select the file, its folder opens.
        FileUtils::openFolder("shown/file.txt");
        FileUtils::openFolder("shown");
        FileUtils::openFolder("missing");
        // The file and the folder both hand over the folder's URL; the missing path hands over
        // nothing.
        QCOMPARE(
            recorder.urls, (QList<QUrl> { QUrl::fromLocalFile(path("shown")), QUrl::fromLocalFile(path("shown")) }));
        recorder.urls.clear();
        QVERIFY(FileUtils::openFile("shown/file.txt"));
        QCOMPARE(recorder.urls, QList<QUrl> { QUrl::fromLocalFile(path("shown/file.txt")) });

        // A shortcut is a link to the target's full path.
        QVERIFY(FileUtils::createShortcut("shown/file.txt", path("shortcut")));
        // The link target is the absolute path, though the name passed was relative.
        QCOMPARE(QFileInfo(path("shortcut")).symLinkTarget(), path("shown/file.txt"));
        // A second shortcut at the same path fails because the link already exists.
        QVERIFY(!FileUtils::createShortcut("shown/file.txt", path("shortcut")));
        QVERIFY(!FileUtils::isWinsystem());
    }

    void fileIconsArePng_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder") << root;
        QTest::newRow("file") << path("icon.txt");
        QTest::newRow("root") << "/";
    }
    // Each row checks for the PNG signature and for a decodable image no larger than 100×100,
    // whether the name is a folder, a file or the filesystem root.
    void fileIconsArePng()
    {
        QFETCH(QString, name);
        QVERIFY(writeFile(path("icon.txt"), "x"));
        const QByteArray png = FileUtils::getFileIcon(name);
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        QVERIFY(!image.isNull());
        QVERIFY(image.width() <= 100 && image.height() <= 100);
    }
};

QTEST_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
