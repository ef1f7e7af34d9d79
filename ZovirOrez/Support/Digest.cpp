#include "ZovirOrez/Support/Digest.h"

// The one-shot calls of OpenSSL 3 (SHA256(), EVP_Digest()) go through its provider machinery, which would
// bring most of libcrypto into the statically linked bridge, its network address lookups and its loader of
// shared modules with it; the plain block functions it deprecates bring only the digest.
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

SHA256Digest sha256(std::string_view bytes) {
    return blockDigest<SHA256Digest>(bytes, SHA256_Init, SHA256_Update, SHA256_Final);
}

SHA1Digest sha1(std::string_view bytes) {
    return blockDigest<SHA1Digest>(bytes, SHA1_Init, SHA1_Update, SHA1_Final);
}

MD5Digest md5(std::string_view bytes) {
    return blockDigest<MD5Digest>(bytes, MD5_Init, MD5_Update, MD5_Final);
}

std::string lowercaseHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace vidav
