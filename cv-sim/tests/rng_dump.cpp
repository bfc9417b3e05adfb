// Prints the generator's key, stream words and a fixed script of draws for
// the seeds on the command line, for the independent reference check in
// rng_reference.py. Doubles are printed as their bit patterns.

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cv/sim/realism.hpp"

namespace {

using cv::u64;

void dump(u64 seed) {
    std::printf("seed %llu\n", seed);
    std::printf("key");
    for (std::uint32_t w : cv::sim::chacha_key_from_seed(seed))
        std::printf(" %08x", w);
    std::printf("\n");

    cv::sim::Rng words(seed);
    std::printf("words");
    for (int i = 0; i < 40; ++i)
        std::printf(" %08x", words.next_u32());
    std::printf("\n");

    cv::sim::Rng r(seed);
    // Odd word counts before the 64-bit draws make some of them straddle a
    // block boundary.
    std::printf("u32 %08x\n", r.next_u32());
    for (int round = 0; round < 12; ++round) {
        std::printf("u64 %016llx\n", r.next_u64());
        std::printf("f64 %016llx\n", std::bit_cast<u64>(r.next_f64()));
        std::printf("uniform %016llx\n", std::bit_cast<u64>(r.uniform(-2.5, 7.25)));
        std::printf("int10 %llu\n", r.uniform_int(0, 9));
        std::printf("int1 %llu\n", r.uniform_int(10, 10));
        std::printf("intall %llu\n", r.uniform_int(0, ~0ULL));
        // n = 2^63 + 1: the rejection zone is half the range, so about half
        // of these draws take a second word.
        std::printf("inthalf %llu\n", r.uniform_int(0, 1ULL << 63));
        std::printf("intwide %llu\n", r.uniform_int(5, ~0ULL - 1));
    }
    std::printf("u32 %08x\n", r.next_u32());
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        dump(std::strtoull(argv[i], nullptr, 10));
    return 0;
}
