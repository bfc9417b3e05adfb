/*
 * Replays recorded hand edits on a layout in five passes and collects a text for each edit that
 * fails. A deleted piece is named by a key, which is parsed into plan and index and matched
 * against the source of the edges; the other edits go straight to the call that makes them. A
 * failure ends neither its pass nor the ones after it.
 */
#include "program/keep_edits.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"

namespace cv::program {

namespace {

struct PieceKey {
    std::string plan;
    std::uint64_t index = 0;
};

// "<plan>:<index>", or "<index>" for the unnamed plan; the index decimal,
// optionally signed "+", within 64 bits.
std::optional<PieceKey> parse_piece_key(std::string_view key) {
    // The last colon splits, so a plan name may hold colons itself: "a:b:7" is piece 7 of plan
    // "a:b".
    const std::size_t colon = key.rfind(':');
    PieceKey k;
    std::string_view digits = key;
    if (colon != std::string_view::npos) {
        k.plan = std::string(key.substr(0, colon));
        digits = key.substr(colon + 1);
    }
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 still fits and gives UINT64_MAX, while a
        // 6 is refused.
        if (k.index > (UINT64_MAX - d) / 10)
            return std::nullopt;
        k.index = k.index * 10 + d;
    }
    return k;
}

char letter(End e) {
    return e == End::A ? 'A' : 'B';
}

} // namespace

std::vector<std::string> apply_plan_edits(Layout &l, const PlanEdits &edits,
                                          const PlacePiece &place) {
    std::vector<std::string> failed;
    for (const std::string &key : edits.deleted) {
        const std::optional<PieceKey> k = parse_piece_key(key);
        if (!k) {
            failed.push_back(fmt::format("deleted piece {}: not a piece key", key));
            continue;
        }
        const Edge *hit = nullptr;
        // Flex edges are passed over, so a key can match library track alone; the first matching
        // edge stands for the piece.
        for (const Edge &e : l.edges)
            if (!e.is_flex() && e.source.plan == k->plan && e.source.index == k->index) {
                hit = &e;
                break;
            }
        if (!hit) {
            failed.push_back(fmt::format("deleted piece {}: no longer in the plan", key));
            continue;
        }
        // A copy, because `hit` points into `l.edges`, the list the deletion works on.
        const std::string id = hit->id;
        if (auto done = delete_piece(l, id); !done.ok())
            failed.push_back(fmt::format("deleted piece {}: {}", key, done.error()));
    }
    for (const plan_edit::Bridge &b : edits.bridges)
        if (Status st = join_ends(l, b); !st.ok())
            failed.push_back(fmt::format("bridge {} {} - {} {}: {}", b.a.edge, letter(b.a.end),
                                         b.b.edge, letter(b.b.end), st.error()));
    for (const AddedPiece &p : edits.added)
        if (Status st = place(l, p); !st.ok())
            failed.push_back(fmt::format("piece {} ({}): {}", p.id, p.part_no, st.error()));
    for (const FlexEdit &f : edits.flex)
        if (Status st = add_flex(l, f); !st.ok())
            failed.push_back(fmt::format("flex {}: {}", f.id, st.error()));
    for (const plan_edit::Bridge &b : edits.open_gaps)
        mark_gap_open(l, b);
    return failed;
}

} // namespace cv::program
