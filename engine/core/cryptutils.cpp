/*
 * Checks a signed package. It reads a fixed-size key blob and signature from the signature file,
 * reads the whole package, and passes all three to the RSA MD5 check. Any open failure, short read
 * or read error gives false.
 */
#include "core/cryptutils.h"

#include <QFile>

#include "platform/rsasignature.h"

CryptUtils::CryptUtils(QObject *parent)
    : QObject(parent)
{
}

bool CryptUtils::checkDigitSignature(const QString &rapName, const QString &sigName)
{
    QFile sigFile(sigName);
    if (!sigFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray keyBlob = sigFile.read(RsaSignature::keyBlobSize);
    const QByteArray signature = sigFile.read(RsaSignature::signatureSize);
    sigFile.close();
    // A truncated signature file fails here instead of reaching the check with short data.
    if (keyBlob.size() != RsaSignature::keyBlobSize || signature.size() != RsaSignature::signatureSize)
        return false;

    QFile package(rapName);
    if (!package.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = package.readAll();
    if (package.error() != QFileDevice::NoError)
        return false;
    return RsaSignature::verifyMd5(keyBlob, signature, content);
}
