#pragma once

#include <QByteArray>

// Ed25519 signatures (RFC 8032) over a whole message, as the openssl command
// line makes them with "pkeyutl -sign -rawin". libcrypto is opened at the
// first verification; without it nothing verifies.
class Ed25519Signature
{
public:
    Ed25519Signature() = delete;

    static constexpr int publicKeySize = 32;
    static constexpr int signatureSize = 64;

    // True only when signature is a valid signature of the size bytes at
    // data under the raw 32-byte public key.
    static bool verify(const QByteArray &publicKey, const QByteArray &signature, const uchar *data, qint64 size);
};
