#include "platform/rsasignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool RsaSignature::verifyMd5(const QByteArray &keyBlob, const QByteArray &signature, const QByteArray &data)
{
    if (keyBlob.size() != keyBlobSize || signature.size() != signatureSize)
        return false;

    const auto *blob = reinterpret_cast<const unsigned char *>(keyBlob.constData());
    std::unique_ptr<EVP_PKEY, KeyFree> key(b2i_PublicKey(&blob, keyBlob.size()));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return false;

    // CryptoAPI writes signatures little-endian; OpenSSL reads them big-endian.
    QByteArray bigEndian = signature;
    std::reverse(bigEndian.begin(), bigEndian.end());

    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX *keyContext = nullptr;
    if (!context || EVP_DigestVerifyInit(context.get(), &keyContext, EVP_md5(), nullptr, key.get()) != 1)
        return false;
    if (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1)
        return false;
    if (EVP_DigestVerifyUpdate(context.get(), data.constData(), size_t(data.size())) != 1)
        return false;
    return EVP_DigestVerifyFinal(
               context.get(), reinterpret_cast<const unsigned char *>(bigEndian.constData()), size_t(bigEndian.size()))
        == 1;
}
