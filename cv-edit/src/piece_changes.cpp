#include "cv/edit/piece_changes.hpp"

#include <string_view>
#include <unordered_map>

#include "cv/layout/track.hpp"

namespace cv::edit {

namespace {

using Pieces = std::unordered_map<std::string_view, std::vector<const Edge *>>;

// Each piece's edges in plan order, and the pieces in the order they first come.
Pieces pieces_of(const Layout &l, std::vector<std::string_view> &order) {
    Pieces out;
    for (const Edge &e : l.edges) {
        const std::string_view piece = piece_id_of(e.id);
        auto [it, fresh] = out.try_emplace(piece);
        if (fresh)
            order.push_back(piece);
        it->second.push_back(&e);
    }
    return out;
}

bool same_edges(const std::vector<const Edge *> &a, const std::vector<const Edge *> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i]))
            return false;
    return true;
}

// The layout without its track, and without the plan edits that record
// the pieces and flex laid: what is left to compare as "other".
Layout without_track(const Layout &l) {
    Layout out = l;
    out.nodes.clear();
    out.edges.clear();
    out.turnouts.clear();
    out.track_ends.clear();
    out.plan_edits = PlanEdits{};
    return out;
}

} // namespace

PieceChanges piece_changes(const Layout &before, const Layout &after) {
    PieceChanges out;
    std::vector<std::string_view> before_order, after_order;
    const Pieces was = pieces_of(before, before_order);
    const Pieces now = pieces_of(after, after_order);
    for (std::string_view piece : after_order) {
        const auto it = was.find(piece);
        if (it == was.end())
            out.added.emplace_back(piece);
        else if (!same_edges(it->second, now.at(piece)))
            out.changed.emplace_back(piece);
    }
    for (std::string_view piece : before_order)
        if (!now.contains(piece))
            out.removed.emplace_back(piece);
    out.other = !(without_track(before) == without_track(after));
    return out;
}

} // namespace cv::edit
