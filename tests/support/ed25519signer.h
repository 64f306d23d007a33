#pragma once

// An Ed25519 key pair made for one test, signing as "openssl pkeyutl -sign
// -rawin" does: the raw 64-byte signature of the whole message.

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

class Ed25519Signer
{
public:
    Ed25519Signer()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (context && EVP_PKEY_keygen_init(context) == 1)
            EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~Ed25519Signer() { EVP_PKEY_free(m_key); }
    Ed25519Signer(const Ed25519Signer &) = delete;
    Ed25519Signer &operator=(const Ed25519Signer &) = delete;

    QByteArray publicKey() const
    {
        QByteArray raw(32, 0);
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }
    // The key as vesk.cfg holds it.
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, 0);
        size_t size = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key) == 1)
            EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY *m_key = nullptr;
};
