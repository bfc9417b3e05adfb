#pragma once
// Rigid moves of track: the transform itself (shift, turn about a pivot,
// mirror, raise) and the choice of what track goes along with a selection.
// Id sets are ordered byte-wise.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <utility>

#include "cv/base/result.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

// Never stored. The point map is: d = p - pivot; mirrored about the
// horizontal line through the pivot when `mirror` is set; turned by
// `rotate_deg` counter-clockwise; then pivot + d + translate.
struct Transform {
    double rotate_deg = 0;
    Vec2 translate;
    Vec2 pivot;
    double dz = 0; // mm added to rail heights
    bool mirror = false;
    bool operator==(const Transform &) const = default;

    // The mirror across the line through `pivot` at `axis_deg`.
    static Transform mirror_about(Vec2 pivot, double axis_deg);

    Vec2 point(Vec2 p) const;
    // In (-180, 180]; -180 comes out as 180.
    double heading(double h) const;
};

namespace transform {

// Applies `t` to the edges named in `group`, their end nodes, the flex
// edits they belong to and the tables whose stops they are. Ids naming no
// edge are ignored. Nodes shared with edges outside the group move too:
// callers cut the group loose first where that is not wanted.
void transform(Layout &l, const std::set<std::string> &group, const Transform &t);
// The same with `in` saying, for each edge of `l`, whether its id is in
// `group`: a group of thousands of edges is not looked up again.
void transform(Layout &l, const std::set<std::string> &group, const std::vector<char> &in,
               const Transform &t);

// Nodes the edges in `ids` share with edges outside it, in id order.
std::vector<std::string> boundary_nodes(const Layout &l, const std::set<std::string> &ids);
// The same from every edge's nodes numbered, whatever the size of the
// group: what a group of a few edges, found by comparison, is held to.
std::vector<std::string> boundary_nodes_numbered(const Layout &l, const std::set<std::string> &ids);

// The single boundary node when there is exactly one, else the mean of the
// group's distinct end nodes; (0, 0) for an empty group.
Vec2 default_pivot(const Layout &l, const std::set<std::string> &group);

// Detaches the edges in `ids` (whole pieces) from all other track: each
// boundary node N gets a copy "N:s<k>" (smallest free k) that the edges of
// `ids` take over, with the turnouts all of whose legs are in `ids`; a
// turnout only partly in `ids` keeps its node and its legs. Unused nodes
// are tidied away afterwards. Returns (old node, new node) in id order.
// With `tidy` told the layout was tidy, only the nodes cut are tidied; it
// is told the layout is tidy after.
std::vector<std::pair<std::string, std::string>> unjoin(Layout &l, const std::set<std::string> &ids,
                                                        Tidiness *tidy = nullptr);

// The group that a move, turn or mirror transforms, with one flag per edge
// of the layout saying whether its id is in `ids` and, when the layout's
// nodes were not changed in making the group, one per node record saying
// whether it is an end of those edges (else empty).
// The ids are kept as a sorted list: a strand of thousands of edges is not
// made into a tree of strings that most callers only walk or count.
struct SortedIds {
    std::vector<std::string> list; // byte order, each id once
    using value_type = std::string;
    using iterator = std::vector<std::string>::const_iterator;
    using const_iterator = iterator;
    iterator begin() const { return list.begin(); }
    iterator end() const { return list.end(); }
    std::size_t size() const { return list.size(); }
    bool contains(std::string_view id) const;
    std::set<std::string> set() const { return {list.begin(), list.end()}; }
    bool operator==(const std::set<std::string> &s) const {
        return std::equal(list.begin(), list.end(), s.begin(), s.end());
    }
};

struct MoveGroup {
    SortedIds ids;
    std::vector<char> in;
    std::vector<char> moves_node;
};

// `transform` of a move group, with its node flags where it has them.
void transform(Layout &l, const MoveGroup &g, const Transform &t);

// The group that a move, turn or mirror transforms, already cut loose from
// the track that stays: fails "no such piece: <id>" for an unknown id and
// "pinned: <ids>" when the group holds pinned track. May have cut the
// layout on failure; callers work on a copy. Tidies as `unjoin` does.
[[nodiscard]] Result<MoveGroup> move_group(Layout &l, const std::set<std::string> &ids, bool strand,
                                           Tidiness *tidy = nullptr);

// The shortest route along the track from the piece of edge `from` to the
// piece of edge `to`, as whole pieces; none for an unknown id or when no
// route exists. Routes run through a piece along one of its edges.
std::optional<std::set<std::string>> edges_between(const Layout &l, std::string_view from,
                                                   std::string_view to);

} // namespace transform
} // namespace cv::edit
