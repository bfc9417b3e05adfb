#pragma once
// Fault injection: the settings that say which faults occur and how often,
// and the one seeded generator every random decision of a simulation draws
// from. The generator is fixed to the bit, so that the same layout, trains,
// seed and calls give the same event log on every machine.

#include <array>
#include <cstdint>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"

namespace cv::sim {

// ChaCha with 8 rounds, keyed from a 64-bit seed by the PCG32 seed
// expansion, 64-bit block counter and 64-bit nonce both starting at 0. The
// stream is read as consecutive little-endian 32-bit words, 16 per block.
class Rng {
  public:
    explicit Rng(u64 seed = 0);

    // Defined here, as every tick draws from it once per moving train.
    std::uint32_t next_u32() {
        if (used_ >= block_.size())
            refill();
        return block_[used_++];
    }
    // Two stream words, the first as the low half.
    u64 next_u64() {
        if (used_ + 2 > block_.size()) {
            const u64 lo = next_u32(); // read first: the low half
            return static_cast<u64>(next_u32()) << 32 | lo;
        }
        const u64 lo = block_[used_], hi = block_[used_ + 1];
        used_ += 2;
        return hi << 32 | lo;
    }
    // (w >> 11) · 2⁻⁵³ of the next word: 53 random bits.
    double next_f64() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }
    // [a, b) from the top 52 bits of one word (a < b).
    double uniform(double a, double b);
    // lo … hi, both included (lo ≤ hi): the high half of the 128-bit product
    // of one word and the range size, with one more word when the low half
    // falls into the rejection zone. The whole 64-bit range is one word.
    u64 uniform_int(u64 lo, u64 hi);

    bool operator==(const Rng &) const = default;

  private:
    void refill();

    std::array<std::uint32_t, 8> key_{};
    u64 counter_ = 0; // of the next block to compute
    std::array<std::uint32_t, 16> block_{};
    std::uint32_t used_ = 16; // words of `block_` already read
};

// The 256-bit key the seed expands to, first word first.
std::array<std::uint32_t, 8> chacha_key_from_seed(u64 seed);
// One keystream block of ChaCha with `rounds` rounds (an even number).
std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 8> &key, u64 counter,
                                           u64 nonce, unsigned rounds);

// The fault-injection settings of one simulation. Invariant of every set of
// settings a simulation runs with: the three times and distances are not
// negative, speed_variation_pct is 0 … 50.
struct Realism {
    bool enabled = false;             // master switch: no fault at all while off
    u64 bounce_ms = 40;               // contact bounce after a section changes; 0: none
    double dropout_every_s = 120.0;   // mean time between dropouts of an occupied section; 0: none
    u64 dropout_ms = 300;             // longest dropout, whole ticks, at least one
    double speed_variation_pct = 5.0; // each train's speed varies by up to this much
    double stuck_every_m = 50.0;      // mean run before a loco loses contact; 0: never
    double unstick_after_s = 0.0;     // a stuck train drives on by itself after this; 0: never
    bool operator==(const Realism &) const = default;

    // The seven keys in key order; the counts as integers, the others as
    // reals (120.0).
    json::Value to_json() const;
    // An object (absent keys take their defaults, other keys are ignored)
    // or an array of at most seven values in field order. A value of the
    // wrong type is refused with the reader's type error; of several, the
    // first key in byte order decides.
    [[nodiscard]] static Result<Realism> from_json(const json::Value &v);
    // `current` with the members of the object `v` in place of its own; a
    // value that is no object changes nothing. Refuses a key that is not a
    // setting ("unknown test-mode setting <key>", the first in byte order)
    // and settings outside the invariant.
    [[nodiscard]] static Result<Realism> patch(const Realism &current, const json::Value &v);
};

} // namespace cv::sim
