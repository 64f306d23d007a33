/*
 * Checks the FileUtils path helpers against the canonical folder of the running test binary: what
 * getAppPath returns, how appFilePath joins a name onto it, and which folder exists and pathExists
 * resolve a relative name against.
 */
#include "utils/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void appPathIsCanonicalProgramFolder()
    {
        const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
        QCOMPARE(FileUtils::getAppPath(), expected);
        QVERIFY(!FileUtils::getAppPath().endsWith('/'));
    }

    void appFilePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString app = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
        // Names are joined by plain concatenation, with no separator conversion and no shortening
        // of "..", so an empty name leaves a trailing slash.
        QTest::newRow("relative") << "data/7zr.elf" << app + "/data/7zr.elf";
        QTest::newRow("backslashes kept") << "data\\x.txt" << app + "/data\\x.txt";
        QTest::newRow("dotdot not shortened") << "../x" << app + "/../x";
        QTest::newRow("empty") << "" << app + "/";
        // Absolute paths and Qt resource paths come back unchanged.
        QTest::newRow("absolute") << "/etc/hosts"
                                  << "/etc/hosts";
        QTest::newRow("qt resource") << ":/Up.png"
                                     << ":/Up.png";
    }
    void appFilePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FileUtils::appFilePath(name), expected);
    }

    void existsUsesProgramFolderPathExistsUsesCurrentDir()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // In an empty current folder, the binary's bare name exists only below the program folder,
        // which exists resolves against and pathExists does not.
        QDir::setCurrent(dir.path());
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(FileUtils::exists(exe));
        QVERIFY(!FileUtils::pathExists(exe));
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
