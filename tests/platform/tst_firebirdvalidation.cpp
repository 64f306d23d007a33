// What the engine's validation of a Firebird file says, as a restore judges
// a backup by it: damage refuses the backup, warnings alone do not.
#include "platform/firebirdembedded.h"

#include <QtTest>

// Each row gives a validation report, a failure text and whether validationDamage must find damage
// in them; any non-empty text it returns counts as damage.
class TestFirebirdValidation : public QObject
{
    Q_OBJECT
private slots:
    void warningsAreNoDamage_data()
    {
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("damaged");
        // With no report lines and no failure text there is nothing to call damage.
        QTest::newRow("clean") << QStringList() << QString() << false;
        // A backup taken while rows were written: free-space marks lag behind.
        QTest::newRow("a sum of warnings as the failure")
            << QStringList() << QStringLiteral("Summary of validation errors - \tNumber of pointer page warnings\t: 1")
            << false;
        QTest::newRow("warnings in the report") << QStringList { QStringLiteral("Summary of validation errors"),
            QStringLiteral("\tNumber of pointer page warnings\t: 2") }
                                                << QString() << false;
        // The same summary form as the warning row above, but it counts errors, so the backup is
        // refused.
        QTest::newRow("a sum of errors as the failure")
            << QStringList() << QStringLiteral("Summary of validation errors - \tNumber of record level errors\t: 3")
            << true;
        // An error line after a warning line in the same failure text still makes the backup
        // damaged.
        QTest::newRow("errors beside warnings")
            << QStringList()
            << QStringLiteral("Summary of validation errors - \tNumber of pointer page warnings\t: 1\n"
                              "\tNumber of index page errors\t: 1")
            << true;
        // A failure that is not a validation summary at all, such as a short read, counts as
        // damage.
        QTest::newRow("a file cut short")
            << QStringList()
            << QStringLiteral("I/O error during \"read\" operation for file \"bak.db\" - File size is "
                              "less than expected")
            << true;
        // Damage named only in the report lines, with no failure text, still refuses the backup.
        QTest::newRow("damage in the report")
            << QStringList { QStringLiteral("Page 113 wrong type (expected data encountered purged data)") }
            << QString() << true;
    }
    void warningsAreNoDamage()
    {
        QFETCH(QStringList, report);
        QFETCH(QString, failure);
        QFETCH(bool, damaged);
        // Only whether the returned text is empty is checked, not its wording.
        QCOMPARE(!FirebirdEmbedded::validationDamage(report, failure).isEmpty(), damaged);
    }
};

QTEST_GUILESS_MAIN(TestFirebirdValidation)
#include "tst_firebirdvalidation.moc"
