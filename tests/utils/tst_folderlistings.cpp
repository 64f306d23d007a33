/*
 * Checks the folder listings of FileUtils and FileSearch against one temporary tree that
 * initTestCase builds once. Each test reads the tree with a different call: whole, filtered by
 * patterns, recursive, or folders only. Some tests change the current directory to check relative
 * names, and cleanup restores it after every test so the next one starts from the same place. The
 * two classes are held to different rules: FileUtils sorts by name and hides dot entries, while
 * FileSearch matches a lower-cased extension and lists hidden entries.
 */
#include "utils/filesearch.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

// One folder holds every kind of entry the listings tell apart:
//   -a.txt  b.JPG  c.jpg  D.txt  noext  .hidden.txt   (files)
//   sub/ (with x.txt and deep/y.jpg)  .hid/ (with z.txt)  empty/   (folders)
class TestFolderListings : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the tree stays in place for every test and is removed
    // only at the end.
    QTemporaryDir dir;
    QString root;
    // The current directory at start, put back by cleanup after each test.
    QString previousCurrent;

private slots:
    void initTestCase()
    {
        root = dir.path();
        for (const char *name : { "-a.txt", "b.JPG", "c.jpg", "D.txt", "noext", ".hidden.txt", "sub/x.txt",
                 "sub/deep/y.jpg", ".hid/z.txt" })
            QVERIFY(writeFile(root + "/" + name, "x"));
        // Writing the files creates sub, deep and .hid, but an empty folder needs its own mkdir.
        QVERIFY(QDir(root).mkdir("empty"));
        previousCurrent = QDir::currentPath();
    }

    void cleanup() { QDir::setCurrent(previousCurrent); }

    void fileUtilsListings_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("expected");
        // Name order with case ignored, no hidden entries, never "." or "..".
        QTest::newRow("all entries") << "getAllFileName" << QStringList()
                                     << QStringList { "-a.txt", "b.JPG", "c.jpg", "D.txt", "empty", "noext", "sub" };
        // *.jpg matches b.JPG too, since case is ignored.
        QTest::newRow("pattern ignores case")
            << "getAllFileName(filters)" << QStringList { "*.jpg" } << QStringList { "b.JPG", "c.jpg" };
        // s* would match the folder sub and *.TXT the hidden .hidden.txt, but only visible files
        // are kept.
        QTest::newRow("several patterns, files only")
            << "getAllFileName(filters)" << QStringList { "*.TXT", "s*", "?oext" }
            << QStringList { "-a.txt", "D.txt", "noext" };
        QTest::newRow("empty filter list: every file") << "getAllFileName(filters)" << QStringList()
                                                       << QStringList { "-a.txt", "b.JPG", "c.jpg", "D.txt", "noext" };
        QTest::newRow("folders") << "getAllDirName" << QStringList() << QStringList { "empty", "sub" };
    }
    void fileUtilsListings()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, expected);
        // Calls the listing named in the method column, so one data table covers three listing
        // calls.
        auto list = [&](const QString &folder) {
            if (method == "getAllDirName")
                return FileUtils::getAllDirName(folder).toStringList();
            if (method == "getAllFileName(filters)")
                return FileUtils::getAllFileName(folder, filters).toStringList();
            return FileUtils::getAllFileName(folder).toStringList();
        };
        QCOMPARE(list(root), expected);
        // Relative names are taken against the current directory.
        QDir::setCurrent(QFileInfo(root).absolutePath());
        QCOMPARE(list(QFileInfo(root).fileName()), expected);
        QVERIFY(list(root + "/missing").isEmpty());
    }

    void driveRootsForAnEmptyName()
    {
        // An empty name lists the drive roots; here that is just /.
        QCOMPARE(FileUtils::getAllDirName(QString()).toStringList(), QStringList { "/" });
    }

    void recursiveListing()
    {
        QDir::setCurrent(root);
        // Results keep the relative form they were asked with, and deep/y.jpg sorts before x.txt.
        QCOMPARE(FileUtils::getAllFilePath("sub"), (QStringList { "sub/deep/y.jpg", "sub/x.txt" }));
        QCOMPARE(FileUtils::getAllFilePath("c.jpg"), QStringList { "c.jpg" });
        QVERIFY(FileUtils::getAllFilePath("missing").isEmpty());
        QCOMPARE(FileUtils::getAllFilePath(root).size(), 7);
    }

    // A link back up the tree would otherwise be followed without end.
    void recursiveListingEndsAtALinkLoop()
    {
        QTemporaryDir loop;
        QVERIFY(writeFile(loop.path() + "/a/f.txt", "x"));
        // a/up points back to the loop folder, which holds a again.
        QVERIFY(QFile::link(loop.path(), loop.path() + "/a/up"));
        // Only the real file is listed; nothing reached through the link shows up.
        QCOMPARE(FileUtils::getAllFilePath(loop.path() + "/a"), QStringList { loop.path() + "/a/f.txt" });
    }

    void fileSearchFileNames_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("expected");
        // The extension is lower-cased, the filters are not.
        QTest::newRow("*.jpg") << QStringList { "*.jpg" } << QStringList { "b.JPG", "c.jpg" };
        // Nothing matches, because the lower-cased jpg is compared with JPG as written.
        QTest::newRow("*.JPG") << QStringList { "*.JPG" } << QStringList();
        QTest::newRow("*.txt, hidden included")
            << QStringList { "*.txt" } << QStringList { "-a.txt", "D.txt", ".hidden.txt" };
        QTest::newRow("no extension: the whole name") << QStringList { "*noext" } << QStringList { "noext" };
        QTest::newRow("*.* lists every file, no folder")
            << QStringList { "*.*" } << QStringList { "-a.txt", "b.JPG", "c.jpg", "D.txt", ".hidden.txt", "noext" };
    }
    void fileSearchFileNames()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, expected);
        QStringList names = FileSearch::getAllFileName(root, filters).toStringList();
        // Both sides are sorted so the check does not rely on the order FileSearch returns.
        names.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(names, expected);
    }

    void fileSearchFolders()
    {
        QStringList names = FileSearch::getAllDirName(root).toStringList();
        names.sort();
        // Hidden folders are listed here, unlike the FileUtils listings.
        QCOMPARE(names, (QStringList { ".hid", "empty", "sub" }));
        QVERIFY(FileSearch::getAllDirName(root + "/missing").toStringList().isEmpty());
        // A name 800 characters long still gives an empty list.
        QVERIFY(FileSearch::getAllDirName(root + "/" + QString(800, 'x')).toStringList().isEmpty());
    }

    void checkExistsByTypes_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("expected");
        QTest::newRow("case ignored") << "" << QStringList { "*.JPG" } << true;
        QTest::newRow("second pattern matches") << "" << QStringList { "*.png", "d.*" } << true;
        QTest::newRow("no match") << "" << QStringList { "*.png" } << false;
        // *.* counts as found even though the folder holds no files.
        QTest::newRow("*.* in an empty folder") << "/empty" << QStringList { "*.*" } << true;
        QTest::newRow("missing folder") << "/missing" << QStringList { "*.*" } << false;
        QTest::newRow("no patterns") << "" << QStringList() << false;
    }
    void checkExistsByTypes()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, patterns);
        QFETCH(bool, expected);
        // An empty folder column stands for root itself.
        QCOMPARE(FileSearch::checkExistsByTypes(root + folder, patterns), expected);
    }
};

QTEST_GUILESS_MAIN(TestFolderListings)
#include "tst_folderlistings.moc"
