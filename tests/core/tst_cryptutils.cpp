/*
 * Checks CryptUtils::checkDigitSignature against signature files built here with OpenSSL. Signer
 * generates a 1024-bit RSA key; keyBlob packs its public half into a 148-byte blob, and sign
 * produces a 128-byte MD5 RSA signature with its bytes reversed. A signature file is the blob
 * followed by the signature. The data rows vary the package, the key, the signature bytes and the
 * file length, while the other slots cover missing files and relative paths. Every case writes its
 * files into one temporary directory.
 */
#include "core/cryptutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>

#include "testfiles.h"

namespace {

struct Signer
{
    EVP_PKEY *key = nullptr;

    // EVP_RSA_gen returns null on failure. initTestCase verifies both keys before any row uses
    // them.
    Signer() { key = EVP_RSA_gen(1024); }
    ~Signer() { EVP_PKEY_free(key); }
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;

    // The public key as a CryptoAPI PUBLICKEYBLOB, built field by field.
    QByteArray keyBlob() const
    {
        BIGNUM *n = nullptr;
        BIGNUM *e = nullptr;
        // Both BIGNUMs are allocated by these calls and freed below once their bytes are copied.
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
        QByteArray modulus(128, '\0');
        // Writes the modulus least significant byte first, zero-padded to exactly 128 bytes, the
        // size of a 1024-bit modulus.
        BN_bn2lebinpad(n, reinterpret_cast<unsigned char *>(modulus.data()), modulus.size());
        const quint32 exponent = quint32(BN_get_word(e));
        BN_free(n);
        BN_free(e);

        QByteArray blob;
        blob.append(char(0x06)).append(char(0x02)).append(2, '\0'); // PUBLICKEYBLOB, version 2
        blob.append("\x00\xA4\x00\x00", 4); // CALG_RSA_KEYX
        blob.append("RSA1", 4);
        blob.append("\x00\x04\x00\x00", 4); // 1024 bits
        // Stores the exponent as four bytes, lowest first. For example, 65537 (0x10001) becomes 01
        // 00 01 00.
        for (int i = 0; i < 4; ++i)
            blob.append(char((exponent >> (8 * i)) & 0xFF));
        blob.append(modulus);
        return blob;
    }

    // MD5 signature, reversed into CryptoAPI byte order.
    QByteArray sign(const QByteArray &data) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        size_t length = 0;
        QByteArray signature;
        if (EVP_DigestSignInit(context, nullptr, EVP_md5(), nullptr, key) == 1
            && EVP_DigestSignUpdate(context, data.constData(), size_t(data.size())) == 1
            && EVP_DigestSignFinal(context, nullptr, &length) == 1) {
            signature.resize(int(length));
            EVP_DigestSignFinal(context, reinterpret_cast<unsigned char *>(signature.data()), &length);
        }
        // If any step fails, signature stays empty and is returned empty.
        EVP_MD_CTX_free(context);
        // OpenSSL emits the signature most significant byte first; reversing it gives the order
        // the checker is tested to accept.
        std::reverse(signature.begin(), signature.end());
        return signature;
    }
};

} // namespace

class TestCryptUtils : public QObject
{
    Q_OBJECT
private:
    Signer signer;
    Signer stranger;
    QTemporaryDir dir;
    // A 21-byte pattern repeated 500 times gives a 10,500-byte package.
    QByteArray package = QByteArray("7z\xBC\xAF\x27\x1C package bytes ").repeated(500);

private slots:
    void initTestCase()
    {
        QVERIFY(signer.key && stranger.key);
        // These sizes fix the layout the rows rely on: the key blob fills bytes 0 to 147 and the
        // signature fills bytes 148 to 275.
        QCOMPARE(signer.keyBlob().size(), 148);
        QCOMPARE(signer.sign(package).size(), 128);
    }

    void checkDigitSignature_data()
    {
        QTest::addColumn<QByteArray>("rap");
        QTest::addColumn<QByteArray>("sig");
        QTest::addColumn<bool>("valid");
        const QByteArray good = signer.keyBlob() + signer.sign(package);
        QByteArray tampered = package;
        // Flips the lowest bit of the middle byte.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        QByteArray flippedSignature = good;
        // Offset 200 lies inside the signature, so this corrupts the signature, not the key.
        flippedSignature[200] = char(flippedSignature[200] ^ 0x80);
        QByteArray notReversed = good;
        // Undoes sign's reversal, leaving the signature in OpenSSL's own order.
        std::reverse(notReversed.begin() + 148, notReversed.end());

        QTest::newRow("valid") << package << good << true;
        // Bytes after the first 276 do not affect the result.
        QTest::newRow("trailing bytes ignored") << package << good + "trailer" << true;
        QTest::newRow("package changed") << tampered << good << false;
        QTest::newRow("package extended") << package + "x" << good << false;
        QTest::newRow("signature of another package") << package << signer.keyBlob() + signer.sign("other") << false;
        QTest::newRow("another key") << package << stranger.keyBlob() + signer.sign(package) << false;
        QTest::newRow("signed by another key") << package << signer.keyBlob() + stranger.sign(package) << false;
        QTest::newRow("signature bit flipped") << package << flippedSignature << false;
        QTest::newRow("signature in big-endian order") << package << notReversed << false;
        // 200 bytes keep the key blob but only 52 signature bytes.
        QTest::newRow("short signature file") << package << good.left(200) << false;
        QTest::newRow("empty signature file") << package << QByteArray() << false;
        // A blob of arbitrary bytes in place of the key, followed by a genuine signature.
        QTest::newRow("garbage key") << package << QByteArray(148, 'k') + signer.sign(package) << false;
    }
    void checkDigitSignature()
    {
        QFETCH(QByteArray, rap);
        QFETCH(QByteArray, sig);
        QFETCH(bool, valid);
        QVERIFY(writeFile(dir.filePath("p.rap"), rap));
        QVERIFY(writeFile(dir.filePath("p.sig"), sig));
        // The same files are checked twice to show the result does not depend on a previous call.
        QCOMPARE(CryptUtils::checkDigitSignature(dir.filePath("p.rap"), dir.filePath("p.sig")), valid);
        // A second check in a row behaves the same.
        QCOMPARE(CryptUtils::checkDigitSignature(dir.filePath("p.rap"), dir.filePath("p.sig")), valid);
    }

    void missingFilesFail()
    {
        QVERIFY(writeFile(dir.filePath("m.rap"), package));
        QVERIFY(writeFile(dir.filePath("m.sig"), signer.keyBlob() + signer.sign(package)));
        QVERIFY(CryptUtils::checkDigitSignature(dir.filePath("m.rap"), dir.filePath("m.sig")));
        QVERIFY(!CryptUtils::checkDigitSignature(dir.filePath("none.rap"), dir.filePath("m.sig")));
        QVERIFY(!CryptUtils::checkDigitSignature(dir.filePath("m.rap"), dir.filePath("none.sig")));
        // A directory in place of the package file also fails.
        QVERIFY(!CryptUtils::checkDigitSignature(dir.path(), dir.filePath("m.sig")));
    }

    void relativeNamesUseTheCurrentDirectory()
    {
        QVERIFY(writeFile(dir.filePath("r.rap"), package));
        QVERIFY(writeFile(dir.filePath("r.sig"), signer.keyBlob() + signer.sign(package)));
        const QString old = QDir::currentPath();
        // The old directory is restored before asserting, so a failure cannot leave later slots
        // running in the temporary directory.
        QDir::setCurrent(dir.path());
        const bool ok = CryptUtils::checkDigitSignature("r.rap", "r.sig");
        QDir::setCurrent(old);
        QVERIFY(ok);
    }
};

QTEST_GUILESS_MAIN(TestCryptUtils)
#include "tst_cryptutils.moc"
