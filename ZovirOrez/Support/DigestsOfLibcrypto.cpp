// SHA-1 and MD5 of Digest.h, which only the application takes: outside the base the bridge links, since any
// of libcrypto's digests brings its processor probe into the bridge's every start.
#include "ZovirOrez/Support/Digest.h"

// The one-shot calls of OpenSSL 3 (SHA1(), EVP_Digest()) go through its provider machinery; the plain
// block functions it deprecates bring only the digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>

namespace vidav {
namespace {

/// One digest through OpenSSL's block functions for one algorithm.
template <typename Digest, typename Context>
Digest blockDigest(std::string_view bytes, int (*init)(Context*),
                   int (*update)(Context*, const void*, size_t), int (*finish)(unsigned char*, Context*)) {
    Digest digest{};
    Context context;
    init(&context);
    update(&context, bytes.data(), bytes.size());
    finish(digest.data(), &context);
    return digest;
}

} // namespace

SHA1Digest sha1(std::string_view bytes) {
    return blockDigest<SHA1Digest>(bytes, SHA1_Init, SHA1_Update, SHA1_Final);
}

MD5Digest md5(std::string_view bytes) {
    return blockDigest<MD5Digest>(bytes, MD5_Init, MD5_Update, MD5_Final);
}

} // namespace vidav
