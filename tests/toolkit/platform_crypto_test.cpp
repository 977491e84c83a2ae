// The platform's HMAC-SHA256, SHA-1 and random source, whichever backend this test is linked with:
// the same cases for each (the host's under the headless backend, so BCrypt under Wine, and
// Qt's).
#include <toolkit/crypto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes, std::size_t count = N) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string repeated(int count, unsigned char byte) {
    return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}

TEST(PlatformCrypto, HmacSha256MatchesTheVectorsOfRfc4231) {
    std::string counting;
    for (int i = 1; i <= 25; ++i) {
        counting.push_back(static_cast<char>(i));
    }
    const struct {
        const char* name;
        std::string key;
        std::string data;
        std::string mac; // case 5 gives only the first 128 bits
    } cases[] = {
        {"1", repeated(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", repeated(20, 0xaa), repeated(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", counting, repeated(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", repeated(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", repeated(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", repeated(131, 0xaa),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        // Not in the RFC: an empty key and message, which some interfaces take for no key.
        {"empty", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(toolkit::hmacSha256(c.key, c.data), c.mac.size() / 2), c.mac)
            << "case " << c.name;
    }
}

TEST(PlatformCrypto, Sha1MatchesFips180AndTheWebSocketHandshake) {
    const struct {
        const char* name;
        std::string message;
        std::string digest;
    } cases[] = {
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // Padding's edges: the length just fits in the block, and a whole block of data.
        {"55 bytes", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {"64 bytes", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        // RFC 6455's handshake: the sample key and the protocol's GUID.
        {"handshake", "dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
         "b37a4f2cc0624f1690f64606cf385945b2bec4ea"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(toolkit::sha1(c.message)), c.digest) << c.name;
    }
}

TEST(PlatformCrypto, RandomBytesFillWholeBuffersAndNeverRepeat) {
    std::set<std::vector<std::uint8_t>> seen;
    for (std::size_t size : {1u, 16u, 32u, 33u, 1000u}) {
        // Two draws of the same size: an unfilled buffer or a fixed seed shows as a repeat.
        for (int draw = 0; draw < 2; ++draw) {
            std::vector<std::uint8_t> bytes(size, 0);
            ASSERT_TRUE(toolkit::randomBytes(bytes)) << size;
            if (size >= 16) {
                EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(size));
                EXPECT_TRUE(seen.insert(bytes).second) << size;
            }
        }
    }
    // The tail past the last whole word, too.
    std::vector<std::uint8_t> odd(35, 0);
    std::vector<std::uint8_t> tails;
    for (int draw = 0; draw < 8; ++draw) {
        std::fill(odd.begin(), odd.end(), 0);
        ASSERT_TRUE(toolkit::randomBytes(odd));
        tails.insert(tails.end(), odd.end() - 3, odd.end());
    }
    EXPECT_NE(std::count(tails.begin(), tails.end(), 0), static_cast<long>(tails.size()));
    std::vector<std::uint8_t> none;
    EXPECT_TRUE(toolkit::randomBytes(none));
}

} // namespace
