/*
 * Checks that Ed25519Signature::verify accepts a signature only for the exact signed bytes under
 * the signer's own public key. Keys and signatures come from Ed25519Signer. Every changed message,
 * signature, key or length must be refused, and the empty message must verify like any other.
 */
#include "ed25519signer.h"
#include "platform/ed25519signature.h"

#include <QtTest>

namespace {

// Adapts a QByteArray message to the pointer-and-length form that verify takes.
bool verify(const QByteArray &key, const QByteArray &signature, const QByteArray &message)
{
    return Ed25519Signature::verify(
        key, signature, reinterpret_cast<const uchar *>(message.constData()), message.size());
}

} // namespace

class TestEd25519Signature : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheSignedBytesUnderTheirKeyVerify()
    {
        Ed25519Signer signer;
        Ed25519Signer stranger;
        // A 100003-byte message, so that one changed byte deep inside it, at index 50000, must
        // still be caught.
        const QByteArray package = QByteArray(100000, 'p') + "end";
        const QByteArray signature = signer.sign(package);
        QVERIFY(verify(signer.publicKey(), signature, package));

        QByteArray changed = package;
        changed[50000] = 'q';
        QByteArray flipped = signature;
        flipped[10] = char(flipped.at(10) ^ 1);
        QVERIFY(!verify(signer.publicKey(), signature, changed));
        QVERIFY(!verify(signer.publicKey(), flipped, package));
        QVERIFY(!verify(stranger.publicKey(), signature, package));
        // A valid signature of the same bytes made by another key is still refused under the
        // signer's key.
        QVERIFY(!verify(signer.publicKey(), stranger.sign(package), package));
        QVERIFY(!verify(signer.publicKey(), signature, package + "x"));
        // A signature one byte short (63) and a key one byte short (31) must both be refused.
        QVERIFY(!verify(signer.publicKey(), signature.left(63), package));
        QVERIFY(!verify(signer.publicKey().left(31), signature, package));
        QVERIFY(!verify(QByteArray(32, 0), signature, package));
        QVERIFY(!verify(signer.publicKey(), QByteArray(64, 0), package));
        // The empty message is a message like any other.
        QVERIFY(verify(signer.publicKey(), signer.sign(QByteArray()), QByteArray()));
        QVERIFY(!verify(signer.publicKey(), signer.sign(QByteArray()), QByteArray("x")));
    }
};

QTEST_GUILESS_MAIN(TestEd25519Signature)
#include "tst_ed25519signature.moc"
