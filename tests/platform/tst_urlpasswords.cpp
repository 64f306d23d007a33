#include "platform/urlpasswords.h"

#include <QtTest>

class TestUrlPasswords : public QObject
{
    Q_OBJECT
private slots:
    // Texts as the clients and the logs write them, with the URL they name.
    void passwordsLeaveTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the URL in a message")
            << QString::fromUtf8("下载地址中没有可保存的文件名：http://clerk:pw@h:81/d/") << "http://clerk:pw@h:81/d/"
            << QString::fromUtf8("下载地址中没有可保存的文件名：http://clerk@h:81/d/");
        QTest::newRow("no URL at hand") << "a https://u:pw@h/x and http://v:qq@g/ b"
                                        << ""
                                        << "a https://u@h/x and http://v@g/ b";
        QTest::newRow("an @ in the password") << "get http://u:p@ss@h/x failed"
                                              << ""
                                              << "get http://u@h/x failed";
        QTest::newRow("an escaped password") << "at http://u:p%40ss@h/x"
                                             << "http://u:p%40ss@h/x"
                                             << "at http://u@h/x";
        QTest::newRow("the password alone, as a library wrote it") << "Login denied for secret42"
                                                                   << "http://u:secret42@h/"
                                                                   << "Login denied for ****";
        QTest::newRow("a port is no password") << "at http://h:8080/x?a=b@c"
                                               << "http://h:8080/x?a=b@c"
                                               << "at http://h:8080/x?a=b@c";
        QTest::newRow("no password") << "at http://u@h/x"
                                     << "http://u@h/x"
                                     << "at http://u@h/x";
    }
    void passwordsLeaveTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(UrlPasswords::removedFrom(text, QUrl(url)), expected);
    }

    void shownUrlKeepsEverythingButThePassword()
    {
        QCOMPARE(UrlPasswords::shown("https://shop:s3cr3t@127.0.0.1:8443/pkg/a.7z?v=2"),
            QString("https://shop@127.0.0.1:8443/pkg/a.7z?v=2"));
        QCOMPARE(UrlPasswords::shown("not a url"), QString("not a url"));
    }
};

QTEST_MAIN(TestUrlPasswords)
#include "tst_urlpasswords.moc"
