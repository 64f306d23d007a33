#pragma once

// The few libcrypto functions the signature checks need, bound at the first
// check: start-up verifies nothing, so the library is not mapped before.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace LibCrypto {

struct Functions
{
    decltype(&b2i_PublicKey) readPublicKey = nullptr;
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_get_base_id) keyType = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_PKEY_CTX_set_rsa_padding) setPadding = nullptr;
    decltype(&EVP_DigestVerifyUpdate) verifyUpdate = nullptr;
    decltype(&EVP_DigestVerifyFinal) verifyFinal = nullptr;
    decltype(&EVP_DigestVerify) verifyOneShot = nullptr;
    // False when the library or one of the functions is missing: then
    // nothing can be proven genuine.
    bool complete = false;
};

const Functions &functions();

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { functions().freeKey(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { functions().freeContext(context); }
};

} // namespace LibCrypto
