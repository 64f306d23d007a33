/*
 * Verifies an Ed25519 signature through libcrypto's raw public key and one-shot verification; key
 * and context are freed on every return.
 */
#include "platform/ed25519signature.h"

#include "platform/libcrypto.h"

#include <memory>

bool Ed25519Signature::verify(const QByteArray &publicKey, const QByteArray &signature, const uchar *data, qint64 size)
{
    // Wrong key or signature lengths, a negative size, or null data with a positive size fail
    // before libcrypto is used.
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize || size < 0 || (!data && size > 0))
        return false;
    const LibCrypto::Functions &c = LibCrypto::functions();
    if (!c.complete)
        return false;
    std::unique_ptr<EVP_PKEY, LibCrypto::KeyFree> key(c.newRawPublicKey(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), publicKeySize));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, LibCrypto::ContextFree> context(c.newContext());
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || c.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // An empty message may come with null data, so a pointer to one real byte is passed instead.
    static const uchar empty = 0;
    return c.verifyOneShot(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), signatureSize,
               data ? data : &empty, size_t(size))
        == 1;
}
