#pragma once
// What one version of a plan changed against another, in the words a user
// weighs two versions by: the pieces of track added, removed, and moved
// or otherwise changed (a piece is the edges that share the id before the
// first point, `piece_id_of`), and whether anything else differs.

#include <string>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit {

struct PieceChanges {
    // Piece ids in the order of the plan that holds them.
    std::vector<std::string> added, removed, changed;
    // Something other than track (and the plan edits that record it)
    // differs: boards, scenery, sections, the name, the settings …
    bool other = false;
    bool any() const { return !added.empty() || !removed.empty() || !changed.empty() || other; }
    bool operator==(const PieceChanges &) const = default;
};

PieceChanges piece_changes(const Layout &before, const Layout &after);

} // namespace cv::edit
