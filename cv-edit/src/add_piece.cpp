/*
 * Reads the number out of an added piece's id and picks the next free id, both in the one spelling
 * of p and a decimal number without leading zeros.
 */
#include "cv/edit/add_piece.hpp"

#include <limits>
#include <unordered_set>

namespace cv::edit {

namespace add_piece {

Result<std::size_t> piece_number(std::string_view id) {
    auto bad = [] { return fail("added piece id must be p<n>"); };
    if (id.size() < 2 || id[0] != 'p')
        return bad();
    std::string_view digits = id.substr(1);
    // A lone 0 passes, so p0 gives 0 while p01 fails.
    if (digits.size() > 1 && digits[0] == '0')
        return bad();
    // Leaves room for kAddedPieceIndexBase to be added to the result without wrapping around.
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return bad();
        auto d = static_cast<std::size_t>(c - '0');
        // Tested before the multiplication, which could wrap: were the limit 255, 25 followed by 6
        // would fail since 25 > 24, and 25 followed by 5 would pass.
        if (n > (kMax - d) / 10)
            return bad();
        n = n * 10 + d;
    }
    return n;
}

} // namespace add_piece

std::string next_piece_id(const Layout &l) {
    // Every id a candidate could collide with, cut to its piece part.
    std::unordered_set<std::string_view> taken;
    for (const AddedPiece &a : l.plan_edits.added)
        taken.insert(a.id);
    for (const Edge &e : l.edges) {
        std::string_view id = e.id;
        // Without a dot find gives npos and the id is taken whole.
        taken.insert(id.substr(0, id.find('.')));
    }
    for (const Node &n : l.nodes) {
        std::string_view id = n.id;
        if (auto colon = id.find(':'); colon != std::string_view::npos)
            taken.insert(id.substr(0, colon));
    }
    // Takes the lowest gap: with p1 and p3 taken the result is p2.
    for (std::size_t n = 1;; ++n) {
        std::string id = "p" + std::to_string(n);
        if (!taken.contains(id))
            return id;
    }
}

} // namespace cv::edit
