#include "data/clientdb.h"
#include "utils/datamanageutils.h"
#include "utils/fileutils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

namespace {

bool createDatabase(const QString &path, int rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("CREATE TABLE sale (id INTEGER PRIMARY KEY, item TEXT)"));
            for (int i = 0; ok && i < rows; ++i)
                ok = query.exec(QStringLiteral("INSERT INTO sale (item) VALUES ('item %1')").arg(i));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return ok;
}

QStringList archivesIn(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.zip") }, QDir::Files);
}

} // namespace

class TestDataManage : public QObject
{
    Q_OBJECT

private slots:
    void backupThenRestoreThroughClientDb()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 3));
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        const QString backupDir = dir.filePath("backup");

        QScriptEngine engine;
        ClientDb db;
        db.setEngine(&engine);
        const QScriptValue wrapped = engine.newQObject(&db);
        db.set_DbName(dbPath);
        const QString count = QStringLiteral("select count(*) as n from sale");
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);

        QVERIFY(DataManageUtils::backupData(dbPath, backupDir));
        const QStringList archives = archivesIn(backupDir);
        QCOMPARE(archives.size(), 1);
        QVERIFY2(QRegularExpression("^\\d{14}\\.zip$").match(archives[0]).hasMatch(), qPrintable(archives[0]));
        QCOMPARE(readFile(backupDir + "/bak.db"), readFile(dbPath));
        QByteArray member;
        QVERIFY(FileUtils::extractToMemory(backupDir + "/" + archives[0], "bak.db", member));
        QCOMPARE(member, readFile(dbPath));

        QCOMPARE(db.executeNonQuerySQL("delete from sale"), 3);
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 0);

        // The open connection must not go on reading the replaced file.
        QVERIFY(DataManageUtils::restoreData(dbPath, backupDir + "/" + archives[0], wrapped));
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);
        QVERIFY(!engine.hasUncaughtException());
        db.closeDatabase();
    }

    void restoreWithoutClientDbWhileTheConnectionIsOpen()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 3));
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(DataManageUtils::backupData(dbPath, dir.filePath("backup")));
        const QString archive = dir.filePath("backup/" + archivesIn(dir.filePath("backup")).value(0));

        QScriptEngine engine;
        ClientDb db;
        db.setEngine(&engine);
        db.set_DbName(dbPath);
        QCOMPARE(db.executeNonQuerySQL("delete from sale"), 3);

        // The script passes no ClientDb: the shared connection must still
        // leave the replaced file, or every later sale goes to the old one.
        QVERIFY(DataManageUtils::restoreData(dbPath, archive, QScriptValue()));
        const QString count = QStringLiteral("select count(*) as n from sale");
        QCOMPARE(db.select(count).value(0).toMap().value("n").toInt(), 3);
        QCOMPARE(db.executeNonQuerySQL("insert into sale (item) values ('after')"), 1);
        db.closeDatabase();
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(dbPath);
            QVERIFY(check.open());
            QSqlQuery query(check);
            QVERIFY(query.exec(count) && query.next());
            QCOMPARE(query.value(0).toInt(), 4);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QVERIFY(!engine.hasUncaughtException());
    }

    void restoreWithoutClientDbAndBackslashes()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 2));
        const QByteArray original = readFile(dbPath);
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(DataManageUtils::backupData(dbPath, dir.path() + "\\backup"));
        const QString archive = dir.filePath("backup/" + archivesIn(dir.filePath("backup")).value(0));

        QVERIFY(createDatabase(dir.filePath("other.db"), 7));
        QVERIFY(QFile::remove(dbPath));
        QVERIFY(QFile::copy(dir.filePath("other.db"), dbPath));
        QVERIFY(DataManageUtils::restoreData(dbPath, QString(archive).replace('/', '\\'), QScriptValue()));
        QCOMPARE(readFile(dbPath), original);
        // Nothing unpacked is left beside the archive.
        QCOMPARE(QDir(dir.filePath("backup")).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
    }

    void backupFailures()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 1));

        QVERIFY(!DataManageUtils::backupData(dbPath, dir.filePath("missing")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
        QVERIFY(!DataManageUtils::backupData(dbPath, QString()));

        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(!DataManageUtils::backupData(dir.filePath("no-such.db"), dir.filePath("backup")));
        QVERIFY(archivesIn(dir.filePath("backup")).isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("backup/bak.db")));
    }

    void restoreFailuresLeaveTheDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("archive without folder part") << "bare name";
        QTest::newRow("missing archive") << "missing";
        QTest::newRow("corrupt archive") << "corrupt";
        QTest::newRow("archive without bak.db") << "other member";
        QTest::newRow("archive is a folder") << "folder";
    }
    void restoreFailuresLeaveTheDatabase()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString dbPath = dir.filePath("shop.db");
        QVERIFY(createDatabase(dbPath, 4));
        const QByteArray original = readFile(dbPath);
        QVERIFY(QDir(dir.path()).mkdir("backup"));

        QString archive = dir.filePath("backup/20240101120000.zip");
        const QString oldCurrent = QDir::currentPath();
        if (kind == "bare name") {
            // A good archive, named without a folder.
            QVERIFY(createDatabase(dir.filePath("backup/bak.db"), 9));
            QVERIFY(FileUtils::zipFile(archive, dir.filePath("backup/bak.db")));
            QDir::setCurrent(dir.filePath("backup"));
            archive = "20240101120000.zip";
        } else if (kind == "corrupt") {
            static const char notAnArchive[] = "PK\x03\x04 this is no archive at all";
            QVERIFY(writeFile(archive, QByteArray::fromRawData(notAnArchive, sizeof notAnArchive - 1)));
        } else if (kind == "other member") {
            QVERIFY(writeFile(dir.filePath("backup/notes.txt"), "hello"));
            QVERIFY(FileUtils::zipFile(archive, dir.filePath("backup/notes.txt")));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkpath("backup/20240101120000.zip/bak.db"));
        }

        const bool restored = DataManageUtils::restoreData(dbPath, archive, QScriptValue());
        QDir::setCurrent(oldCurrent);
        QVERIFY(!restored);
        QCOMPARE(readFile(dbPath), original);
    }
};

QTEST_GUILESS_MAIN(TestDataManage)
#include "tst_datamanage.moc"
