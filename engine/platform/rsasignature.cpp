#include "platform/rsasignature.h"

#include "platform/sharedlibrary.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

namespace {

// The few libcrypto functions a verification needs, bound at the first
// verification: start-up checks no signature.
struct Crypto
{
    decltype(&b2i_PublicKey) readPublicKey = nullptr;
    decltype(&EVP_PKEY_get_base_id) keyType = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_PKEY_CTX_set_rsa_padding) setPadding = nullptr;
    decltype(&EVP_DigestVerifyUpdate) verifyUpdate = nullptr;
    decltype(&EVP_DigestVerifyFinal) verifyFinal = nullptr;
    bool complete = false;
};

const Crypto &crypto()
{
    static const Crypto functions = [] {
        static SharedLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        Crypto f;
        f.complete = library.bind(f.readPublicKey, "b2i_PublicKey") && library.bind(f.keyType, "EVP_PKEY_get_base_id")
            && library.bind(f.freeKey, "EVP_PKEY_free") && library.bind(f.newContext, "EVP_MD_CTX_new")
            && library.bind(f.freeContext, "EVP_MD_CTX_free") && library.bind(f.md5, "EVP_md5")
            && library.bind(f.verifyInit, "EVP_DigestVerifyInit")
            && library.bind(f.setPadding, "EVP_PKEY_CTX_set_rsa_padding")
            && library.bind(f.verifyUpdate, "EVP_DigestVerifyUpdate")
            && library.bind(f.verifyFinal, "EVP_DigestVerifyFinal");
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

bool RsaSignature::verifyMd5(const QByteArray &keyBlob, const QByteArray &signature, const QByteArray &data)
{
    if (keyBlob.size() != keyBlobSize || signature.size() != signatureSize)
        return false;
    // Without the library nothing can be proven genuine.
    const Crypto &c = crypto();
    if (!c.complete)
        return false;

    const auto *blob = reinterpret_cast<const unsigned char *>(keyBlob.constData());
    std::unique_ptr<EVP_PKEY, KeyFree> key(c.readPublicKey(&blob, keyBlob.size()));
    if (!key || c.keyType(key.get()) != EVP_PKEY_RSA)
        return false;

    // CryptoAPI writes signatures little-endian; OpenSSL reads them big-endian.
    QByteArray bigEndian = signature;
    std::reverse(bigEndian.begin(), bigEndian.end());

    std::unique_ptr<EVP_MD_CTX, ContextFree> context(c.newContext());
    EVP_PKEY_CTX *keyContext = nullptr;
    if (!context || c.verifyInit(context.get(), &keyContext, c.md5(), nullptr, key.get()) != 1)
        return false;
    if (c.setPadding(keyContext, RSA_PKCS1_PADDING) != 1)
        return false;
    if (c.verifyUpdate(context.get(), data.constData(), size_t(data.size())) != 1)
        return false;
    return c.verifyFinal(
               context.get(), reinterpret_cast<const unsigned char *>(bigEndian.constData()), size_t(bigEndian.size()))
        == 1;
}
