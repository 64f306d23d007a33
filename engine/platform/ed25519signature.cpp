#include "platform/ed25519signature.h"

#include "platform/sharedlibrary.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>

namespace {

struct Crypto
{
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verifyOneShot = nullptr;
    bool complete = false;
};

const Crypto &crypto()
{
    static const Crypto functions = [] {
        static SharedLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        Crypto f;
        f.complete = library.bind(f.newRawPublicKey, "EVP_PKEY_new_raw_public_key")
            && library.bind(f.freeKey, "EVP_PKEY_free") && library.bind(f.newContext, "EVP_MD_CTX_new")
            && library.bind(f.freeContext, "EVP_MD_CTX_free") && library.bind(f.verifyInit, "EVP_DigestVerifyInit")
            && library.bind(f.verifyOneShot, "EVP_DigestVerify");
        return f;
    }();
    return functions;
}

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { crypto().freeKey(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { crypto().freeContext(context); }
};

} // namespace

bool Ed25519Signature::verify(const QByteArray &publicKey, const QByteArray &signature, const uchar *data, qint64 size)
{
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize || size < 0 || (!data && size > 0))
        return false;
    const Crypto &c = crypto();
    if (!c.complete)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(c.newRawPublicKey(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), publicKeySize));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(c.newContext());
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || c.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    static const uchar empty = 0;
    return c.verifyOneShot(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), signatureSize,
               data ? data : &empty, size_t(size))
        == 1;
}
