#pragma once

#include <QByteArray>

// RSA signatures in the layout of the Windows crypto API: the public key as a
// PUBLICKEYBLOB of a 1024-bit key, the signature least significant byte first.
class RsaSignature
{
public:
    RsaSignature() = delete;

    static constexpr int keyBlobSize = 148;
    static constexpr int signatureSize = 128;

    // True when signature is a PKCS#1 v1.5 signature of the MD5 digest of
    // data under the key in keyBlob.
    static bool verifyMd5(const QByteArray &keyBlob, const QByteArray &signature, const QByteArray &data);
};
