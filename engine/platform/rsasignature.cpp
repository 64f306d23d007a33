/*
 * Checks a signature in the Windows crypto API's layout against data through the OpenSSL functions
 * LibCrypto provides: the key read from the blob must be RSA, the signature's bytes are reversed
 * into OpenSSL's order, and an MD5 verify with PKCS#1 padding decides.
 */
#include "platform/rsasignature.h"

#include "platform/libcrypto.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

bool RsaSignature::verifyMd5(const QByteArray &keyBlob, const QByteArray &signature, const QByteArray &data)
{
    // Sizes are checked first, so input of the wrong length fails without touching the library.
    if (keyBlob.size() != keyBlobSize || signature.size() != signatureSize)
        return false;
    // Without the library nothing can be proven genuine.
    const LibCrypto::Functions &c = LibCrypto::functions();
    if (!c.complete)
        return false;

    const auto *blob = reinterpret_cast<const unsigned char *>(keyBlob.constData());
    std::unique_ptr<EVP_PKEY, LibCrypto::KeyFree> key(c.readPublicKey(&blob, keyBlob.size()));
    if (!key || c.keyType(key.get()) != EVP_PKEY_RSA)
        return false;

    // CryptoAPI writes signatures little-endian; OpenSSL reads them big-endian.
    QByteArray bigEndian = signature;
    std::reverse(bigEndian.begin(), bigEndian.end());

    std::unique_ptr<EVP_MD_CTX, LibCrypto::ContextFree> context(c.newContext());
    EVP_PKEY_CTX *keyContext = nullptr;
    if (!context || c.verifyInit(context.get(), &keyContext, c.md5(), nullptr, key.get()) != 1)
        return false;
    if (c.setPadding(keyContext, RSA_PKCS1_PADDING) != 1)
        return false;
    if (c.verifyUpdate(context.get(), data.constData(), size_t(data.size())) != 1)
        return false;
    // Only a result of exactly 1 counts as genuine.
    return c.verifyFinal(
               context.get(), reinterpret_cast<const unsigned char *>(bigEndian.constData()), size_t(bigEndian.size()))
        == 1;
}
