/*
 * Checks the 32-bit FNV-1a helpers against known hashes and against each other, and checks the CNG
 * digest wrapper against known MD5, SHA-1 and SHA-256 digests. Path hashing must fold ASCII case
 * and slashes to the lowercase, backslash form and leave every other byte alone. The CNG tests
 * share a fixture whose SetUp opens the providers and whose TearDown closes them, so each test
 * gets a fresh set. Digests come back as raw bytes and are compared as lowercase hex.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cng_hash.h"
#include "foundation/fnv1a.h"

namespace {

// Each text goes through both the string entry and the counted-bytes entry, so the two must agree
// on every case.
TEST(Fnv1a, KnownVectors) {
    struct Case { const char* text; u32 hash; } cases[] = {
        {"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnv1a_str(c.text), c.hash) << c.text;
        EXPECT_EQ(fnv1a_bytes(c.text, strlen(c.text)), c.hash) << c.text;
    }
}

TEST(Fnv1a, PathHashFoldsCaseAndSeparatorsOnly) {
    // Preset to 99 so the empty case shows that the length is written as 0 rather than left
    // untouched.
    u64 length = 99;
    EXPECT_EQ(fnv1a_path("", &length), 0x811C9DC5u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(fnv1a_path("A/B", nullptr), fnv1a_path("a\\b", nullptr));
    EXPECT_EQ(fnv1a_path("C:/Src/a.cpp", &length), fnv1a_path("c:\\src\\A.CPP", nullptr));
    // The length written is the byte count of the path: 12 for C:/Src/a.cpp.
    EXPECT_EQ(length, 12u);
    // The folded form is lowercase with backslashes, so a path already in that form hashes exactly
    // as the plain text does.
    EXPECT_EQ(fnv1a_path("c:\\src\\a.cpp", nullptr), fnv1a_str("c:\\src\\a.cpp"));
    // Only ASCII letters fold: the UTF-8 bytes of Ä and ä differ and stay different.
    EXPECT_NE(fnv1a_path("\xC3\x84", nullptr), fnv1a_path("\xC3\xA4", nullptr));
    EXPECT_EQ(fnv1a_path("\xC3\x84", nullptr), fnv1a_str("\xC3\x84"));
    // '\' is not turned into '/', and other punctuation is left alone.
    EXPECT_NE(fnv1a_path("a-b", nullptr), fnv1a_path("a_b", nullptr));
}

// Gives two lowercase digits per byte, high nibble first, so 0xAB becomes ab.
std::string hex(const u8* bytes, u64 n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (u64 i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

class CngHash : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cng_open_providers(&providers)); }
    void TearDown() override { cng_close_providers(&providers); }
    CngProviders providers{};
};

TEST_F(CngHash, KnownVectors) {
    // A member pointer picks the provider handle for each case, and size is that algorithm's
    // digest length in bytes.
    struct Case { BCRYPT_ALG_HANDLE CngProviders::*provider; u64 size; const char* text; const char* digest; } cases[] = {
        {&CngProviders::md5, 16, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {&CngProviders::md5, 16, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {&CngProviders::sha1, 20, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {&CngProviders::sha256, 32, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {&CngProviders::sha256, 32, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        // 32 bytes covers the largest digest here, and only the first c.size bytes are compared.
        u8 out[32] = {};
        ASSERT_TRUE(cng_hash_buffer(providers.*c.provider, reinterpret_cast<const u8*>(c.text), strlen(c.text),
                                    out, c.size)) << c.text;
        EXPECT_EQ(hex(out, c.size), c.digest) << c.text;
    }
}

TEST_F(CngHash, LargeBufferMatchesKnownDigest) {
    // One million 'a': the classic long SHA-256 vector.
    std::vector<u8> data(1000000, 'a');
    u8 out[32];
    ASSERT_TRUE(cng_hash_buffer(providers.sha256, data.data(), data.size(), out, 32));
    EXPECT_EQ(hex(out, 32), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(CngHash, WrongDigestSizeOrNoProviderFails) {
    u8 out[64] = {};
    const u8 data[] = {'a', 'b', 'c'};
    // The digest size must match the algorithm exactly: a larger size, a smaller size and another
    // algorithm's size all fail, and so does a null handle.
    EXPECT_FALSE(cng_hash_buffer(providers.sha256, data, 3, out, 64));
    EXPECT_FALSE(cng_hash_buffer(providers.sha256, data, 3, out, 16));
    EXPECT_FALSE(cng_hash_buffer(providers.md5, data, 3, out, 20));
    EXPECT_FALSE(cng_hash_buffer(nullptr, data, 3, out, 32));
    // The same input with the right size succeeds, so the failures above came from the size or the
    // handle alone.
    EXPECT_TRUE(cng_hash_buffer(providers.sha256, data, 3, out, 32));
}

} // namespace
