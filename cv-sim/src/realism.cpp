/*
 * Draws repeatable random numbers and reads and changes the test-mode settings. Rng stretches a
 * 64-bit seed into a ChaCha key and takes its words from 8-round blocks, with a counter that goes
 * up by one per block. Realism::patch rests on the two other conversions: it writes the current
 * settings with to_json, lays the given members over them, reads the result with from_json and
 * then checks the ranges.
 */
#include "cv/sim/realism.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "cv/json/codec.hpp"
#include "cv/json/errors.hpp"

namespace cv::sim {

namespace {

// Another value for either constant gives each seed a different key, and so a different sequence
// of numbers.
constexpr u64 kPcgMultiplier = 6364136223846793005ULL;
constexpr u64 kPcgIncrement = 11634580027462260723ULL;

// The state as four rows of four words: the four quarter rounds of a column
// (or, with the rows turned, of a diagonal) run side by side.
using Row = std::uint32_t __attribute__((vector_size(16)));

// `n` has to be 1 to 31: at 0 the right shift would be by 32, which is undefined.
template <int n> inline Row rotl(Row x) {
    return (x << n) | (x >> (32 - n));
}

// Four ChaCha quarter rounds at once, one per lane. The cipher fixes the order of the steps and
// the amounts 16, 12, 8 and 7.
inline void quarters(Row &a, Row &b, Row &c, Row &d) {
    a += b;
    d = rotl<16>(d ^ a);
    c += d;
    b = rotl<12>(b ^ c);
    a += b;
    d = rotl<8>(d ^ a);
    c += d;
    b = rotl<7>(b ^ c);
}

} // namespace

// Runs eight steps of a PCG32 generator, one key word each. The state moves on before a word is
// taken, so even seed 0 gives mixed words.
std::array<std::uint32_t, 8> chacha_key_from_seed(u64 seed) {
    std::array<std::uint32_t, 8> key{};
    u64 s = seed;
    for (auto &word : key) {
        s = s * kPcgMultiplier + kPcgIncrement;
        // The cast keeps the low 32 bits, that is bits 27 to 58 of the mixed state; the top 5 bits
        // of `s` choose the rotation, 0 to 31.
        auto x = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        auto r = static_cast<int>(s >> 59);
        word = std::rotr(x, r);
    }
    return key;
}

// Depends on its arguments alone, so any block can be made without those before it. Words 4 to 11
// are the key, 12 and 13 the counter, 14 and 15 the nonce, low half first. `rounds` should be
// even, as each pass does two: 7 would run as 8.
std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 8> &key, u64 counter,
                                           u64 nonce, unsigned rounds) {
    // "expand 32-byte k" as four little-endian words.
    std::array<std::uint32_t, 16> in{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
    for (std::size_t i = 0; i < 8; ++i)
        in[4 + i] = key[i];
    in[12] = static_cast<std::uint32_t>(counter);
    in[13] = static_cast<std::uint32_t>(counter >> 32);
    in[14] = static_cast<std::uint32_t>(nonce);
    in[15] = static_cast<std::uint32_t>(nonce >> 32);
    Row a{in[0], in[1], in[2], in[3]}, b{in[4], in[5], in[6], in[7]},
        c{in[8], in[9], in[10], in[11]}, d{in[12], in[13], in[14], in[15]};
    for (unsigned r = 0; r < rounds; r += 2) {
        quarters(a, b, c, d); // columns
        // Diagonals: word 5 under word 0, 10 under it, 15 under that.
        b = __builtin_shufflevector(b, b, 1, 2, 3, 0);
        c = __builtin_shufflevector(c, c, 2, 3, 0, 1);
        d = __builtin_shufflevector(d, d, 3, 0, 1, 2);
        quarters(a, b, c, d);
        // Turns the rows back, so that the columns line up again for the next pass: `b` went left
        // by one and now by three, four in all.
        b = __builtin_shufflevector(b, b, 3, 0, 1, 2);
        c = __builtin_shufflevector(c, c, 2, 3, 0, 1);
        d = __builtin_shufflevector(d, d, 1, 2, 3, 0);
    }
    std::array<std::uint32_t, 16> w{};
    for (int i = 0; i < 4; ++i) {
        // Adding the input is what keeps the block from being run backwards to the key; the rounds
        // alone can be undone.
        w[static_cast<std::size_t>(i)] = a[i] + in[static_cast<std::size_t>(i)];
        w[static_cast<std::size_t>(4 + i)] = b[i] + in[static_cast<std::size_t>(4 + i)];
        w[static_cast<std::size_t>(8 + i)] = c[i] + in[static_cast<std::size_t>(8 + i)];
        w[static_cast<std::size_t>(12 + i)] = d[i] + in[static_cast<std::size_t>(12 + i)];
    }
    return w;
}

Rng::Rng(u64 seed) : key_(chacha_key_from_seed(seed)) {}

// The nonce stays 0, so the counter alone tells one block from the next.
void Rng::refill() {
    block_ = chacha_block(key_, counter_, 0, 8);
    ++counter_;
    used_ = 0;
}

double Rng::uniform(double a, double b) {
    // 1.0's exponent with 52 random fraction bits: a value in [1, 2).
    double one_two = std::bit_cast<double>((next_u64() >> 12) | 0x3FF0000000000000ULL);
    // With a = 10 and b = 20, a draw of 1.25 gives 12.5.
    return (one_two - 1.0) * (b - a) + a;
}

// Both ends are included, and `lo` must not be above `hi`.
u64 Rng::uniform_int(u64 lo, u64 hi) {
    // The full 64-bit range wraps `n` to 0; any word is then a fair answer.
    u64 n = hi - lo + 1;
    if (n == 0)
        return next_u64();
    using u128 = unsigned __int128;
    // The high half of the product lies in 0 to n - 1: with n = 6 a word of 2^63 gives 3.
    u128 m = static_cast<u128>(next_u64()) * n;
    u64 h = static_cast<u64>(m >> 64);
    u64 l = static_cast<u64>(m);
    // 0 - n wraps to 2^64 - n. The second word adds at most n - 1 to `l`, so only above this limit
    // can it carry into `h`; otherwise one word is enough.
    if (l > 0 - n) {
        u64 h2 = static_cast<u64>((static_cast<u128>(next_u64()) * n) >> 64);
        // The carry out of l + h2.
        if (l + h2 < l)
            ++h;
    }
    return lo + h;
}

namespace {

// The fields in their order, which is the order of the array form.
constexpr std::string_view kRealismKeys[] = {"enabled",         "bounce_ms",
                                             "dropout_every_s", "dropout_ms",
                                             "speed_variation_pct", "stuck_every_m",
                                             "unstick_after_s"};

// `key` must be one of kRealismKeys, as any other name would land in unstick_after_s.
Status read_field(Realism &r, std::string_view key, const json::Value &in) {
    json::Value v = in;
    const json::ReadCtx ctx;
    if (key == "enabled")
        return json::read_into(v, r.enabled, ctx);
    if (key == "bounce_ms")
        return json::read_into(v, r.bounce_ms, ctx);
    if (key == "dropout_every_s")
        return json::read_into(v, r.dropout_every_s, ctx);
    if (key == "dropout_ms")
        return json::read_into(v, r.dropout_ms, ctx);
    if (key == "speed_variation_pct")
        return json::read_into(v, r.speed_variation_pct, ctx);
    if (key == "stuck_every_m")
        return json::read_into(v, r.stuck_every_m, ctx);
    return json::read_into(v, r.unstick_after_s, ctx);
}

} // namespace

// Every setting has to be written here, because `patch` rejects a name it does not find in this
// object.
json::Value Realism::to_json() const {
    return json::make_object({{"bounce_ms", static_cast<std::uint64_t>(bounce_ms)},
                              {"dropout_every_s", dropout_every_s},
                              {"dropout_ms", static_cast<std::uint64_t>(dropout_ms)},
                              {"enabled", enabled},
                              {"speed_variation_pct", speed_variation_pct},
                              {"stuck_every_m", stuck_every_m},
                              {"unstick_after_s", unstick_after_s}});
}

// Fields not given keep their defaults, and unknown keys of an object are ignored. Ranges are not
// checked here but in `patch`.
Result<Realism> Realism::from_json(const json::Value &v) {
    Realism r;
    if (v.is_object()) {
        std::vector<std::string_view> keys(std::begin(kRealismKeys), std::end(kRealismKeys));
        // The sorted order decides which of several bad fields is reported.
        std::sort(keys.begin(), keys.end());
        for (std::string_view key : keys)
            if (const json::Value *found = v.find(key))
                CV_TRY(read_field(r, key, *found));
        return r;
    }
    if (v.is_array()) {
        const auto &a = v.as_array();
        if (a.size() > std::size(kRealismKeys))
            return fail(json::invalid_length(a.size(), json::struct_with("Realism", 7)));
        for (std::size_t i = 0; i < a.size(); ++i)
            CV_TRY(read_field(r, kRealismKeys[i], a[i]));
        return r;
    }
    return fail(json::invalid_type(json::describe(v), "struct Realism"));
}

// Anything but an object changes nothing and is no error.
Result<Realism> Realism::patch(const Realism &current, const json::Value &v) {
    if (!v.is_object())
        return current;
    json::Value merged = current.to_json();
    auto &&obj = merged.as_object();
    std::vector<const json::Member *> given;
    for (const json::Member &m : v.as_object())
        given.push_back(&m);
    // The stable sort keeps repeated keys in the order given, so the last of them wins.
    std::stable_sort(given.begin(), given.end(),
                     [](const json::Member *a, const json::Member *b) { return a->key < b->key; });
    for (const json::Member *m : given) {
        if (!merged.find(m->key))
            return fail("unknown test-mode setting " + m->key);
        json::set_member(obj, m->key, m->value);
    }
    CV_ASSIGN_OR_RETURN(Realism r, from_json(merged));
    if (r.dropout_every_s < 0 || r.stuck_every_m < 0 || r.unstick_after_s < 0 ||
        r.speed_variation_pct < 0 || r.speed_variation_pct > 50)
        return fail("times and distances must not be negative; speed_variation_pct is 0 to 50");
    return r;
}

} // namespace cv::sim
