/*
 * Chooses straights that bring the two sides of an oval, and if possible a loop track, to the same
 * length. fill_table works out the fewest pieces for each reachable sum in whole units, sides_of
 * tests one side length against that table, and near allows for the slack. equal_sides walks the
 * lengths downwards from the room there is, while shortest_sides walks them upwards from the fixed
 * track. Units only steer the search; whether lengths match is decided in real millimetres.
 */
#include "ops/oval_sides.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cv::edit::templates {

namespace {

// Sums are found in steps of 0.1 mm and then measured with the pieces' own
// lengths, so rounding never lets two sides differ by more than the slack.
constexpr double kUnitMm = 0.1;
// A side this much shorter than the longest still counts as longest when it
// takes fewer pieces.
constexpr double kFewerPiecesMm = 50;
// Marks a sum that no pieces make. It is the largest value, so the first way found to a sum always
// beats it.
constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

// `count` holds the fewest pieces for a sum and `last` the piece that completed it, both indexed
// by units. `straights` is a view, so the caller's list must outlive the table.
struct Table {
    std::span<const StraightInfo> straights;
    std::vector<std::int64_t> units; // per straight
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> last;

    // Takes sums below zero or past the table as well, so callers may subtract fixed track without
    // checking the range first.
    bool reached(std::int64_t x) const {
        return x >= 0 && x < static_cast<std::int64_t>(count.size()) && count[static_cast<std::size_t>(x)] != kUnreached;
    }
    // Walks back from x through `last` until nothing is left. Call it only for a sum that
    // `reached` accepts, because `last` means nothing elsewhere. Sum 0 gives an empty list.
    std::vector<std::size_t> pieces(std::int64_t x) const {
        std::vector<std::size_t> out;
        while (x > 0) {
            const std::size_t k = last[static_cast<std::size_t>(x)];
            out.push_back(k);
            x -= units[k];
        }
        return out;
    }
    double length(const std::vector<std::size_t> &p) const {
        double sum = 0;
        for (std::size_t k : p)
            sum += straights[k].length_mm;
        return sum;
    }
    std::vector<std::string> names(const std::vector<std::size_t> &p) const {
        std::vector<std::string> out;
        for (std::size_t k : p)
            out.push_back(straights[k].part_no);
        return out;
    }
};

// `top` is the largest sum kept and must not be negative.
Table fill_table(std::span<const StraightInfo> straights, std::int64_t top) {
    Table t{straights, {}, std::vector<std::uint32_t>(static_cast<std::size_t>(top) + 1, kUnreached),
            std::vector<std::uint32_t>(static_cast<std::size_t>(top) + 1, 0)};
    for (const StraightInfo &s : straights)
        t.units.push_back(std::max<std::int64_t>(std::llround(s.length_mm / kUnitMm), 0));
    t.count[0] = 0;
    // Ascending order matters: pieces are longer than zero units, so by the time x is visited
    // nothing can improve its count any more. Pieces may be used repeatedly.
    for (std::size_t x = 0; x < t.count.size(); ++x) {
        if (t.count[x] == kUnreached)
            continue;
        for (std::size_t k = 0; k < t.units.size(); ++k) {
            // A piece that rounds to zero units would lead from a sum back to itself, and `pieces`
            // could never finish with it.
            if (t.units[k] <= 0)
                continue;
            const std::size_t y = x + static_cast<std::size_t>(t.units[k]);
            if (y < t.count.size() && t.count[x] + 1 < t.count[y]) {
                t.count[y] = t.count[x] + 1;
                t.last[y] = static_cast<std::uint32_t>(k);
            }
        }
    }
    return t;
}

// The fewest straights near `x` units whose length is within the slack of
// `want_mm`.
std::optional<std::vector<std::size_t>> near(const Table &t, std::int64_t x, double want_mm, double slack_mm) {
    // One unit more than the slack, since the target itself was rounded: a slack of 0.3 mm
    // searches 4 units to either side. The measured length below then throws out what is too far
    // off.
    const auto reach = static_cast<std::int64_t>(std::ceil(slack_mm / kUnitMm)) + 1;
    std::optional<std::vector<std::size_t>> best;
    for (std::int64_t y = x - reach; y <= x + reach; ++y) {
        if (!t.reached(y))
            continue;
        std::vector<std::size_t> p = t.pieces(y);
        if (std::abs(t.length(p) - want_mm) > slack_mm)
            continue;
        // With equal piece counts the smaller sum stays, as it is met first.
        if (!best || p.size() < best->size())
            best = std::move(p);
    }
    return best;
}

struct Found {
    std::int64_t side = 0;
    std::vector<std::size_t> first, second, loop;
};

// The first side has to hit `side` exactly in units; its measured length then becomes the target
// for the second side and the loop. With 236.1 mm straights and one 236.1 mm turnout on the second
// side, side 4722 takes two straights on the first side and, for the remaining 2361, one on the
// second. `with_loop` requires `loop_short_mm` to be set.
std::optional<Found> sides_of(const Table &t, std::int64_t side, const SideNeeds &n, bool with_loop) {
    const std::int64_t x1 = side - std::llround(n.first_fixed_mm / kUnitMm);
    if (!t.reached(x1))
        return std::nullopt;
    Found f;
    f.side = side;
    f.first = t.pieces(x1);
    const double length = n.first_fixed_mm + t.length(f.first);
    auto second = near(t, side - std::llround(n.second_fixed_mm / kUnitMm), length - n.second_fixed_mm, n.slack_mm);
    if (!second)
        return std::nullopt;
    f.second = std::move(*second);
    if (with_loop) {
        auto loop = near(t, side - std::llround(*n.loop_short_mm / kUnitMm), length - *n.loop_short_mm, n.slack_mm);
        if (!loop)
            return std::nullopt;
        f.loop = std::move(*loop);
    }
    return f;
}

} // namespace

std::optional<OvalSides> equal_sides(std::span<const StraightInfo> straights, const SideNeeds &needs) {
    if (!std::isfinite(needs.longest_mm) || needs.longest_mm < 0 || straights.empty())
        return std::nullopt;
    const auto top = std::min<std::int64_t>(std::llround(needs.longest_mm / kUnitMm),
                                            std::llround(kMaxOvalSideMm / kUnitMm));
    // The extra entries cover the furthest sum that `near` can ask for when `side` equals `top`,
    // so a match slightly above the room's rounding is still seen.
    const Table t = fill_table(straights, top + 1 + static_cast<std::int64_t>(std::ceil(needs.slack_mm / kUnitMm)));
    const auto window = static_cast<std::int64_t>(std::ceil(kFewerPiecesMm / kUnitMm));
    // The loop's legs need room between them even when straights cannot
    // fill it.
    const std::int64_t shortest = needs.loop_short_mm ? std::llround(*needs.loop_short_mm / kUnitMm) : 0;

    // Lengths with a loop track of straights are tried over the whole range first; the second pass
    // runs only if that found none.
    for (bool with_loop : {true, false}) {
        if (with_loop && !needs.loop_short_mm)
            continue;
        std::optional<Found> best;
        std::optional<std::int64_t> first_found;
        for (std::int64_t side = top; side >= shortest; --side) {
            // The window hangs on the longest length found, not on the best so far, so trading
            // length for fewer pieces cannot creep on. 50 mm is 500 units.
            if (first_found && side < *first_found - window)
                break;
            auto f = sides_of(t, side, needs, with_loop);
            if (!f)
                continue;
            if (!first_found)
                first_found = side;
            const auto size = [](const Found &x) { return x.first.size() + x.second.size() + x.loop.size(); };
            // Strictly fewer pieces are needed to replace the best, so of equal counts the longer
            // side stays.
            if (!best || size(*f) < size(*best))
                best = std::move(f);
        }
        if (!best)
            continue;
        OvalSides out;
        out.first = t.names(best->first);
        out.second = t.names(best->second);
        out.length_mm = needs.first_fixed_mm + t.length(best->first);
        if (with_loop)
            out.loop = t.names(best->loop);
        return out;
    }
    return std::nullopt;
}

std::optional<double> shortest_sides(std::span<const StraightInfo> straights, const SideNeeds &needs) {
    if (straights.empty())
        return std::nullopt;
    // No side can be shorter than the longest of these three, so the search starts there.
    const double fixed = std::max({needs.first_fixed_mm, needs.second_fixed_mm, needs.loop_short_mm.value_or(0.0)});
    if (!std::isfinite(fixed) || fixed < 0)
        return std::nullopt;
    double longest = 0;
    for (const StraightInfo &s : straights)
        longest = std::max(longest, s.length_mm);
    // Within a few of the longest straights past the fixed track some sum
    // of straights matches, or none ever does.
    const double reach = std::min(fixed + 8 * longest + 100, kMaxOvalSideMm);
    const auto top = std::llround(reach / kUnitMm);
    const Table t = fill_table(straights, top + 1 + static_cast<std::int64_t>(std::ceil(needs.slack_mm / kUnitMm)));
    const std::int64_t from = std::llround(fixed / kUnitMm);
    for (bool with_loop : {true, false}) {
        if (with_loop && !needs.loop_short_mm)
            continue;
        // The first hit going upwards is the shortest. The pass with a loop track goes first, so
        // its answer is taken whenever it has one.
        for (std::int64_t side = from; side <= top; ++side)
            if (auto f = sides_of(t, side, needs, with_loop))
                return needs.first_fixed_mm + t.length(f->first);
    }
    return std::nullopt;
}

} // namespace cv::edit::templates
