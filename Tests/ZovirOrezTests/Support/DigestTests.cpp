// The digests and the Base64 encoder, against the published test vectors.
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

std::string hexOfDigest(const SHA1Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

TEST(DigestTest, SHA1MatchesFIPSVectors) {
    EXPECT_EQ(hexOfDigest(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOfDigest(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hexOfDigest(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(DigestTest, Base64MatchesRFC4648Vectors) {
    // The RFC's vectors are the prefixes of "foobar".
    const std::string expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (std::size_t length = 0; length < std::size(expected); ++length)
        EXPECT_EQ(base64Encoded(std::string("foobar").substr(0, length)), expected[length]) << length;
    EXPECT_EQ(base64Encoded("\xFB\xFF"), "+/8=");
}

} // namespace
} // namespace vidav
