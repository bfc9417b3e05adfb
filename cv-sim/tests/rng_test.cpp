#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cv/sim/realism.hpp"

namespace cv::sim {
namespace {

std::string hex(const std::array<std::uint32_t, 16> &block) {
    std::string out;
    char buf[3];
    for (std::uint32_t w : block)
        for (int b = 0; b < 4; ++b) {
            std::snprintf(buf, sizeof buf, "%02x", (w >> (8 * b)) & 0xff);
            out += buf;
        }
    return out;
}

TEST(ChaCha, PublishedKeystreamBlocks) {
    // ChaCha8 with a 256-bit zero key and zero 64-bit nonce, blocks 0 and 1.
    std::array<std::uint32_t, 8> zero{};
    EXPECT_EQ(hex(chacha_block(zero, 0, 0, 8)),
              "3e00ef2f895f40d67f5bb8e81f09a5a12c840ec3ce9a7f3b181be188ef711a1e"
              "984ce172b9216f419f445367456d5619314a42a3da86b001387bfdb80e0cfe42");
    EXPECT_EQ(hex(chacha_block(zero, 1, 0, 8)),
              "d2aefa0deaa5c151bf0adb6c01f2a5adc0fd581259f9a2aadcf20f8fd566a26b"
              "5032ec38bbc5da98ee0c6f568b872a65a08abf251deb21bb4b56e5d8821e68aa");
    // RFC 7539 2.3.2 (20 rounds): key bytes 00..1f; its 32-bit counter 1 and
    // 96-bit nonce are counter 0x0900000000000001 and nonce 0x4a000000 here.
    std::array<std::uint32_t, 8> key{};
    for (std::uint32_t i = 0; i < 8; ++i)
        key[i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | (4 * i + 3) << 24;
    EXPECT_EQ(hex(chacha_block(key, 0x0900000000000001ULL, 0x4a000000ULL, 20)),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(Rng, StreamIsTheKeystreamOfTheExpandedSeed) {
    auto key = chacha_key_from_seed(0);
    EXPECT_NE(key, (std::array<std::uint32_t, 8>{})) << "seed 0 is expanded like any other";
    Rng r(0);
    for (u64 block = 0; block < 3; ++block)
        for (std::uint32_t w : chacha_block(key, block, 0, 8))
            ASSERT_EQ(r.next_u32(), w) << "block " << block;
}

TEST(Rng, DrawsTakeTheirWords) {
    Rng a(7), b(7);
    // A 64-bit word is two stream words, low first; across a block boundary too.
    for (int i = 0; i < 15; ++i)
        b.next_u32();
    for (int i = 0; i < 15; ++i)
        a.next_u32();
    u64 lo = b.next_u32(), hi = b.next_u32();
    EXPECT_EQ(a.next_u64(), hi << 32 | lo);

    Rng c(9), d(9);
    c.next_f64();
    c.uniform(-1, 1);
    d.next_u64();
    d.next_u64();
    EXPECT_EQ(c, d) << "each real draw takes one 64-bit word";

    Rng e(11), f(11);
    EXPECT_EQ(e.uniform_int(0, ~0ULL), f.next_u64()) << "the whole range is the word itself";

    // A range of 2^63 + 1: the rejection zone is half of all words, so within
    // a few draws both kinds occur; each takes one word or, in the zone, two.
    const u64 n = (1ULL << 63) + 1;
    Rng g(13), h(13);
    int twice = 0, once = 0;
    for (int i = 0; i < 64; ++i) {
        u64 word = h.next_u64();
        u64 low = word * n;
        bool zone = low > 0 - n;
        if (zone)
            h.next_u64();
        (zone ? twice : once)++;
        EXPECT_LE(g.uniform_int(0, 1ULL << 63), 1ULL << 63);
        ASSERT_EQ(g, h) << "draw " << i;
    }
    EXPECT_GT(twice, 0);
    EXPECT_GT(once, 0);
}

TEST(Rng, RealsStayInTheirRanges) {
    Rng r(3);
    for (int i = 0; i < 1000; ++i) {
        double u = r.next_f64();
        ASSERT_TRUE(u >= 0 && u < 1) << u;
        double v = r.uniform(-2.5, 7.25);
        ASSERT_TRUE(v >= -2.5 && v < 7.25) << v;
        ASSERT_LE(r.uniform_int(10, 12), 12u);
    }
}

} // namespace
} // namespace cv::sim
