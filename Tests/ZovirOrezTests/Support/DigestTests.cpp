// The digests and Base64, against the published test vectors.
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/Digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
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

TEST(DigestTest, SHA256MatchesFIPSVectors) {
    EXPECT_EQ(lowercaseHex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(lowercaseHex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(lowercaseHex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(
        lowercaseHex(sha256("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                            "klmnopqrlmnopqrsmnopqrstnopqrstu")),
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(lowercaseHex(sha256(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The base's own SHA-256 (the bridge's usage cache key) gives libcrypto's digest of every length across the
// padding's one- and two-block tails and over several blocks, of any bytes.
TEST(DigestTest, SHA256IsLibcryptosDigestOfAnyBytes) {
    std::mt19937 random(256);
    for (std::size_t length = 0; length < 300; ++length)
        for (int round = 0; round < 3; ++round) {
            std::string bytes(length, '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            SHA256Digest expected{};
            unsigned int size = 0;
            ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), expected.data(), &size, EVP_sha256(), nullptr),
                      1);
            ASSERT_EQ(size, expected.size());
            EXPECT_EQ(sha256(bytes), expected) << length;
        }
}

TEST(DigestTest, SHA1MatchesFIPSVectors) {
    EXPECT_EQ(hexOfDigest(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOfDigest(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hexOfDigest(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(DigestTest, MD5MatchesRFC1321VectorsAndHashesAPathOverItsBytesAlone) {
    struct Case {
        std::string bytes;
        const char* hex;
    };
    // The last case is a Kimi project folder's name, checked against python3's hashlib: exactly the 15 bytes,
    // no trailing "/" or line feed.
    const Case cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                          {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                          {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                          {"/Users/ann/proj", "66dfed2ccc8e5a5c0b0c3dd84a229391"}};
    for (const Case& test : cases)
        EXPECT_EQ(lowercaseHex(md5(test.bytes)), test.hex) << test.bytes;
    EXPECT_EQ(std::string("/Users/ann/proj").size(), 15u);
}

TEST(DigestTest, Base64MatchesRFC4648Vectors) {
    // The RFC's vectors are the prefixes of "foobar".
    const std::string expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (std::size_t length = 0; length < std::size(expected); ++length)
        EXPECT_EQ(base64Encoded(std::string("foobar").substr(0, length)), expected[length]) << length;
    EXPECT_EQ(base64Encoded("\xFB\xFF"), "+/8=");
}

TEST(DigestTest, Base64DecodesWhatItEncodesAndRefusesEverythingElse) {
    for (std::size_t length = 0; length <= 6; ++length) {
        const std::string bytes = std::string("fo\xFB\xFF\0r").substr(0, length);
        EXPECT_EQ(base64Decoded(base64Encoded(bytes)), bytes) << length;
    }
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zg=A", "Zm9v\n", " Zm9v", "-_8=", "Zm9v!A=="})
        EXPECT_EQ(base64Decoded(bad), std::nullopt) << bad;
}

} // namespace
} // namespace vidav
