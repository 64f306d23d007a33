// Packages that must not be installed: a signature that does not bind the
// bytes to this product and a newer version, no key, or a version already
// installed. Each is offered twice and changes nothing.
#include "localhttpserver.h"
#include "updatefixtures.h"

using namespace UpdateFixtures;

class TestUpdateSignature : public QObject
{
    Q_OBJECT

private slots:
    // Each row names an entry of the signature map built in the test, says whether the client gets
    // the key, and gives a regular expression for the log text the refusal must leave; "none" has
    // no map entry, so no signature answer is registered at all.
    void unverifiedPackageChangesNothing_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("logged");
        // Two outcomes are told apart: a signature that was fetched but does not verify, and one
        // that could not be obtained in usable form.
        const QString refused = QString::fromUtf8("更新包签名验证失败:");
        const QString unavailable = QString::fromUtf8("更新包签名文件无法获取:");
        QTest::newRow("signature of other bytes") << "other bytes" << true << refused;
        QTest::newRow("no signature") << "none" << true << unavailable;
        // Forty bytes of a valid signature count as unobtainable, not as refused, so the length is
        // judged before any verification.
        QTest::newRow("short signature") << "short" << true << unavailable;
        // Signs the raw package rather than the product, version and SHA-256 statement that
        // releaseSignature builds.
        QTest::newRow("signature of the bytes alone") << "bytes only" << true << refused;
        QTest::newRow("another product's package") << "product Q" << true << refused;
        // Same bytes and product, but signed as version 1.0 while the download offers 2.0.
        QTest::newRow("older package replayed as newer") << "version 1.0" << true << refused;
        // The column is read as a regular expression, so the pattern allows any text between the
        // prefix and the size note.
        QTest::newRow("signature answer that does not end")
            << "endless" << true << unavailable + QStringLiteral(".* more than 1024 bytes");
        // The signature is valid here; only the installed version file written below makes the
        // offer not newer.
        QTest::newRow("version not newer than installed")
            << "installed 2.0" << true << QString::fromUtf8("更新版本 2.0 不高于已安装版本 2.0，不下载");
        // A good signature, but without a key OnlineShop writes no UpdatePublicKey line into
        // vesk.cfg.
        QTest::newRow("no key") << "good" << false
                                << QString::fromUtf8("未设置有效的更新公钥 System/UpdatePublicKey，不下载更新");
    }
    void unverifiedPackageChangesNothing()
    {
        QFETCH(QString, signature);
        QFETCH(bool, withKey);
        QFETCH(QString, logged);
        Ed25519Signer signer;
        LocalHttpServer server;
        const QString url = server.base() + QStringLiteral("/pkg/verapp-2.0.7z");
        OnlineShop shop(url, withKey ? signer.publicKeyBase64() : QString());
        QVERIFY(shop.ok);
        const QByteArray package = makePackage({ { "a.txt", "new a" }, { "b.txt", "b" } });
        LocalHttpServer::Answer answer;
        answer.body = package;
        answer.ranges = true;
        server.answer("/pkg/verapp-2.0.7z", answer);
        // Every signed entry uses the signer whose public key the shop received, so only the
        // signed content differs; the endless body is 8 << 20 = 8388608 bytes.
        const QMap<QString, QByteArray> signatures { { "good", releaseSignature(signer, "P", "2.0", package) },
            { "installed 2.0", releaseSignature(signer, "P", "2.0", package) },
            { "other bytes", releaseSignature(signer, "P", "2.0", package + "x") },
            { "short", releaseSignature(signer, "P", "2.0", package).left(40) }, { "bytes only", signer.sign(package) },
            { "product Q", releaseSignature(signer, "Q", "2.0", package) },
            { "version 1.0", releaseSignature(signer, "P", "1.0", package) },
            // Far more than any signature, and more than the client keeps.
            { "endless", QByteArray(8 << 20, 's') } };
        if (signatures.contains(signature))
            server.answer("/pkg/verapp-2.0.7z.sig", 200, signatures.value(signature));
        if (signature == QLatin1String("installed 2.0"))
            QVERIFY(writeFile(shop.program.path("data/installedVersion"), "product=P\nversion=2.0\n"));

        // Starting twice shows a refused package leaves nothing that the next start would apply;
        // waitForLog counts occurrences, so run 2 waits for the second end of the download
        // process.
        for (int run = 1; run <= 2; ++run) {
            shop.start();
            QVERIFY2(shop.waitForLog(QString::fromUtf8("---------DownloadSetup---------下载进程结束"), run),
                qPrintable(shop.program.updateLog()));
            // Each start logs T:old only when getUpdateFileVersion found no finished update.
            QVERIFY(shop.waitForMarkers(run));
        }
        const QString log = shop.program.updateLog();
        QVERIFY2(log.contains(QRegularExpression(logged)), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("解压状态")));
        QVERIFY(!log.contains(QString::fromUtf8("启动升级进程")));
        // Exactly two markers, both old: neither run reached startUpdate.
        QCOMPARE(markers(shop.program.log()), (QStringList { "T:old", "T:old" }));
        // filesBelow leaves data/ out, so the version folder is checked on its own below.
        QCOMPARE(filesBelow(shop.program.folder()), shop.oldFiles);
        QVERIFY(!QFileInfo::exists(shop.version() + "/a.txt"));
        // Without a key, or with the version installed, nothing is fetched at all.
        if (!withKey || signature == QLatin1String("installed 2.0"))
            QVERIFY(!server.requests.contains("/pkg/verapp-2.0.7z"));
    }

    // The update log names the package's address without its password,
    // wherever the download stops.
    void packageUrlPasswordStaysOutOfTheLog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        QTest::newRow("address without a file name") << "/pkg/" << QString::fromUtf8("更新包地址无效:");
        QTest::newRow("signature not found") << "/pkg/verapp-2.0.7z" << QString::fromUtf8("更新包签名文件无法获取:");
    }
    void packageUrlPasswordStaysOutOfTheLog()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        Ed25519Signer signer;
        LocalHttpServer server;
        LocalHttpServer::Answer answer;
        answer.body = makePackage({ { "a.txt", "new a" } });
        answer.ranges = true;
        server.answer("/pkg/verapp-2.0.7z", answer);
        const QString url = "http://clerk:s3cr3tpw@" + server.base().mid(7) + path;
        OnlineShop shop(url, signer.publicKeyBase64());
        QVERIFY(shop.ok);
        shop.start();
        QVERIFY2(shop.waitForLog(QString::fromUtf8("---------DownloadSetup---------下载进程结束")),
            qPrintable(shop.program.updateLog()));
        const QString log = shop.program.updateLog();
        // The user name stays in the logged address; only the password is dropped.
        QVERIFY2(log.contains(logged + "http://clerk@127.0.0.1:"), qPrintable(log));
        QVERIFY2(!log.contains("s3cr3tpw"), qPrintable(log));
        // The application log is checked too, not only the update log.
        QVERIFY2(!shop.program.log().contains("s3cr3tpw"), qPrintable(shop.program.log()));
    }
};

QTEST_MAIN(TestUpdateSignature)
#include "tst_updatesignature.moc"
