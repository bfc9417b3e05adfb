/*
 * Rebuilds a placed parametric piece with new values while its point 0 stays where it is. The
 * definition made from the stored values ties each part point to a layout node and checks that the
 * piece still lies as placed; the definition from the new values then says where each point goes.
 * Nodes are moved or split first, then edge geometry and stored values are written, and flexible
 * track is laid again last, once its end nodes are final. The map from part point to node id links
 * these steps.
 */
#include "ops/piece_values.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "ops/edit_routines.hpp"
#include "ops/flex_commands.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/params.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::edit::piece_values {

namespace {

// A node may be missing or lie this far from where the stored values put it.
constexpr double kAsPlacedMm = 0.5;
// A node closer than this to its new place counts as unmoved, so rounding in the placement does
// not cut neighbouring track loose.
constexpr double kMovedMm = 1e-6;

// The first free id for a split node: "n4" gives "n4:s1", or "n4:s2" when that one is taken.
std::string let_go_id(const Layout &l, const std::string &node) {
    for (std::size_t n = 1;; ++n) {
        std::string id = fmt::format("{}:s{}", node, n);
        if (!node_by_id(l, id))
            return id;
    }
}

} // namespace

std::vector<std::string> other_edges_at_node(std::span<const Edge> edges,
                                             const std::set<std::string> &excluded,
                                             std::string_view node) {
    std::vector<std::string> out;
    // An edge with both ends at the node is listed once, because both ends are tested in one
    // condition.
    for (const Edge &e : edges)
        if ((e.a == node || e.b == node) && !excluded.contains(e.id))
            out.push_back(e.id);
    return out;
}

Result<Changed> set_piece_values(Layout &l, const tracklib::Library &lib, std::string_view edge,
                                 const std::map<std::string, double> &values) {
    const std::string piece(piece_id_of(edge));
    auto entry_it = std::find_if(l.plan_edits.added.begin(), l.plan_edits.added.end(),
                                 [&](const AddedPiece &a) { return a.id == piece; });
    if (entry_it == l.plan_edits.added.end())
        return fail("only pieces placed in the editor have values to change");
    const AddedPiece entry = *entry_it;

    auto found = lib.find_part(entry.system, entry.part_no);
    if (!found || !found->entry)
        return fail(fmt::format("{} is not in the library", entry.part_no));
    if (found->entry->params.empty())
        return fail(fmt::format("{} has nothing to adjust", entry.part_no));
    CV_ASSIGN_OR_RETURN(tracklib::ParamValues resolved,
                        tracklib::params::resolve_values(found->entry->params, values));
    // Both definitions are needed: the old one matches the edges that exist now, the new one only
    // supplies positions and shapes.
    CV_ASSIGN_OR_RETURN(tracklib::PartDef old_def,
                        lib.part_for_values(entry.system, entry.part_no, entry.values));
    CV_ASSIGN_OR_RETURN(tracklib::PartDef new_def,
                        lib.part_for_values(entry.system, entry.part_no, resolved));

    std::vector<std::string> road_names;
    for (const tracklib::Road &r : old_def.roads)
        road_names.push_back(r.name);
    // Entry k belongs to road k of the part; the loops below rely on this pairing.
    CV_ASSIGN_OR_RETURN(std::vector<std::string> edge_ids,
                        command::piece_value_edges(l, piece, road_names));
    const std::set<std::string> own(edge_ids.begin(), edge_ids.end());

    // Part point -> the node there; a later road overrides an earlier one.
    std::map<std::size_t, std::string> at;
    for (std::size_t k = 0; k < old_def.roads.size() && k < edge_ids.size(); ++k) {
        const Edge *e = edge_by_id(l, edge_ids[k]);
        at[old_def.roads[k].a] = e->a;
        at[old_def.roads[k].b] = e->b;
    }
    if (!at.contains(0))
        return fail("the part has no point 0");
    const Node *origin = node_by_id(l, at[0]);
    if (!origin)
        return fail("point 0 has no node");
    // Only a road that starts at point 0 can serve, because the heading is read at distance 0 of
    // its edge.
    std::optional<std::size_t> anchor;
    for (std::size_t k = 0; k < old_def.roads.size() && k < edge_ids.size() && !anchor; ++k)
        if (old_def.roads[k].a == 0)
            anchor = k;
    if (!anchor || old_def.points.empty())
        return fail("no road leaves point 0");
    const tracklib::Road &road = old_def.roads[*anchor];
    const double h_e = edge_by_id(l, edge_ids[*anchor])->pose_at(0).heading;
    // Without a start heading of its own, the road leaves opposite to its point's heading. The
    // difference between the edge's heading and the road's is the piece's rotation in the layout:
    // a point heading of 180 gives 360, and an edge heading of 90 gives a turn of -270, which is
    // the same as 90.
    const double h_r = road.start_heading.value_or(old_def.points[road.a].heading + 180.0);
    const double turn = h_e - h_r;

    const Vec2 o = origin->pos.xy();
    auto place = [&](const tracklib::PartDef &def) -> Result<tracklib::PlacedGeometry> {
        // The new definition may have fewer points than the old one; this fails before the loops
        // below index its points by the old numbers.
        for (const auto &point : at)
            if (point.first >= def.points.size())
                return fail(fmt::format("the part has no point {}", point.first));
        auto g = tracklib::place_geometry(def, 0, o.x, o.y, def.points[0].heading + turn - 180.0);
        if (!g)
            return fail("the part has no point 0");
        return std::move(*g);
    };
    CV_ASSIGN_OR_RETURN(tracklib::PlacedGeometry old_place, place(old_def));
    // Point 0 serves as the origin of the placement, so it is the other points that show whether
    // the piece was mirrored or reshaped since.
    for (const auto &point : at) {
        const Node *n = node_by_id(l, point.second);
        Vec2 p = n ? n->pos.xy() : Vec2{};
        if (Vec2::distance(p, old_place.points[point.first]) > kAsPlacedMm)
            return fail("the piece no longer lies as placed (mirrored or reshaped): place it again "
                        "to adjust it");
    }
    // Placed before the first change to the layout, so a failure here leaves it untouched.
    CV_ASSIGN_OR_RETURN(tracklib::PlacedGeometry new_place, place(new_def));

    Changed out;
    out.edges = edge_ids;
    std::vector<std::string> follow; // flex ids to lay again
    for (auto &point : at) {
        std::string &node = point.second;
        const Vec2 p = new_place.points[point.first];
        Node *n = node_by_id(l, node);
        // Point 0 drops out here, since the new placement starts from its present position.
        if (!n || Vec2::distance(n->pos.xy(), p) < kMovedMm)
            continue;
        const std::vector<std::string> others = other_edges_at_node(l.edges, own, node);
        // One fixed edge is enough to split the node, even when flexible track meets there too;
        // that flex then stays at the old node. With no other track at all the node simply moves.
        bool fixed_track = std::any_of(others.begin(), others.end(), [&](const std::string &id) {
            const Edge *e = edge_by_id(l, id);
            return e && !e->is_flex();
        });
        if (fixed_track) {
            const std::string old = node;
            const std::string fresh = let_go_id(l, old);
            // The new node takes over the old height. Adding it can move the list in memory, so n
            // must not be used after this line.
            l.nodes.push_back(Node{fresh, Vec3{p.x, p.y, n->pos.z}});
            // Only the piece's own edges change over to the new node; the other track keeps the
            // old one and so does not move.
            for (Edge &e : l.edges) {
                if (!own.contains(e.id))
                    continue;
                if (e.a == old)
                    e.a = fresh;
                if (e.b == old)
                    e.b = fresh;
            }
            for (Turnout &t : l.turnouts) {
                if (t.node != old)
                    continue;
                // The toe edge now ends at the new node, so a turnout at the old node cannot keep
                // it.
                if (t.toe && own.contains(t.toe->edge))
                    t.toe.reset();
                // The piece's own switch goes with its legs.
                if (t.id == "t" + piece || t.id.starts_with("t" + piece + "."))
                    t.node = fresh;
            }
            node = fresh;
            out.let_go.push_back(old);
        } else {
            n->pos.x = p.x;
            n->pos.y = p.y;
            // Several edges at the node may belong to the same flex; the set keeps it from being
            // listed twice for this node.
            std::set<std::string> flexes;
            for (const std::string &id : others)
                if (const Edge *e = edge_by_id(l, id))
                    if (auto f = flex_id(*e))
                        flexes.insert(*f);
            follow.insert(follow.end(), flexes.begin(), flexes.end());
        }
    }

    for (std::size_t k = 0; k < edge_ids.size() && k < new_place.roads.size(); ++k) {
        Edge *e = edge_by_id(l, edge_ids[k]);
        if (!e)
            return fail(fmt::format("no road {}", new_place.roads[k].name));
        // Edge ids stay as they are, so references to them remain valid; the length has to be
        // renewed together with the geometry it is measured from.
        e->geometry = tracklib::road_geometry(new_place.roads[k].poses, new_place.roads[k].shape);
        e->length_mm = length(e->geometry);
    }
    for (AddedPiece &a : l.plan_edits.added)
        if (a.id == piece)
            a.values = resolved;
    tidy_nodes(l);

    for (const std::string &id : follow) {
        auto it = std::find_if(l.plan_edits.flex.begin(), l.plan_edits.flex.end(),
                               [&](const FlexEdit &f) { return f.id == id; });
        if (it == l.plan_edits.flex.end())
            continue;
        // A copy, because reshape receives the whole layout and a reference into its flex list
        // might not survive. A failure here comes after the piece was changed, so the caller has
        // to discard the layout.
        FlexEdit edit = *it;
        CV_TRY(flex::reshape(l, edit));
    }
    return out;
}

} // namespace cv::edit::piece_values
