/*
 * Binds the libcrypto functions for signature checks once, from the library whose major version
 * matches the OpenSSL headers built against. The pointers therefore have the types those headers
 * declare.
 */
#include "platform/libcrypto.h"

#include "platform/sharedlibrary.h"

#include <openssl/opensslv.h>

const LibCrypto::Functions &LibCrypto::functions()
{
    static const Functions bound = [] {
        // Static so the library stays mapped while the pointers are in use.
        static SharedLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        Functions f;
        // Stops at the first missing symbol, leaving complete false.
        f.complete = library.bind(f.readPublicKey, "b2i_PublicKey")
            && library.bind(f.newRawPublicKey, "EVP_PKEY_new_raw_public_key")
            && library.bind(f.keyType, "EVP_PKEY_get_base_id") && library.bind(f.freeKey, "EVP_PKEY_free")
            && library.bind(f.newContext, "EVP_MD_CTX_new") && library.bind(f.freeContext, "EVP_MD_CTX_free")
            && library.bind(f.md5, "EVP_md5") && library.bind(f.verifyInit, "EVP_DigestVerifyInit")
            && library.bind(f.setPadding, "EVP_PKEY_CTX_set_rsa_padding")
            && library.bind(f.verifyUpdate, "EVP_DigestVerifyUpdate")
            && library.bind(f.verifyFinal, "EVP_DigestVerifyFinal")
            && library.bind(f.verifyOneShot, "EVP_DigestVerify");
        return f;
    }();
    return bound;
}
