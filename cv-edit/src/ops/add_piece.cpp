/*
 * Lays one library piece into a layout: the part is fitted at a pose first, then its nodes, edges,
 * turnouts and track ends are written, and last its record in the plan edits. Both public ways of
 * adding a piece end in the same `place` routine, which reaches the layout through `Site`, with or
 * without a track index. Fitting alone changes no layout and serves callers that only need the
 * geometry. Ids hang together: edge, node and turnout ids are built from the piece id, and the
 * search for a free piece id reads the edge and node ids back.
 */
#include "ops/add_piece.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "ops/edit_routines.hpp"
#include "cv/layout/join.hpp"
#include "indexed_pieces.hpp"
#include "track_index.hpp"

namespace cv::edit {

namespace add_piece {

namespace {

char end_letter(End e) {
    return e == End::A ? 'A' : 'B';
}

std::string no_end(const EdgeEnd &end) {
    return fmt::format("no end {}.{} (no such edge, or that end is not open)", end.edge,
                       end_letter(end.end));
}

bool touches(const tracklib::Road &r, std::size_t p) {
    return r.a == p || r.b == p;
}

std::size_t roads_at(const tracklib::PartDef &def, std::size_t p) {
    return static_cast<std::size_t>(
        std::count_if(def.roads.begin(), def.roads.end(),
                      [&](const tracklib::Road &r) { return touches(r, p); }));
}

// The toe is left unset here, since a placed switch names only its legs; `place` fills it in once
// the edges exist.
Turnout turnout_of(const tracklib::PlacedSwitch &s) {
    Turnout t;
    t.id = s.id;
    t.node = s.node;
    t.part_no = s.part_no;
    for (const auto &g : s.legs)
        t.legs.push_back(Leg{g.name, EdgeEnd{g.edge, g.at_b ? End::B : End::A}});
    for (const auto &p : s.positions)
        t.positions.push_back(TurnoutPosition{p.name, p.leg, {}});
    t.default_position = s.default_position;
    t.trailing = s.trailing;
    t.switch_time_ms = s.switch_time_ms;
    return t;
}

bool is_leg_end(const std::vector<Turnout> &turnouts, const EdgeEnd &e) {
    for (const Turnout &t : turnouts)
        for (const Leg &g : t.legs)
            if (g.end == e)
                return true;
    return false;
}

// The layout as placing a piece reads and changes it: through the edit's
// track index when there is one, else by the plain lookups.
class Site {
public:
    Site(Layout &l, detail::TrackIndex *index) : l_(l), ix_(index) {}

    bool piece_has_edges(std::string_view piece) const {
        if (ix_)
            return ix_->piece_has_edges(piece);
        return std::any_of(l_.edges.begin(), l_.edges.end(),
                           [&](const Edge &e) { return command::in_piece(e.id, piece); });
    }
    std::optional<std::string> end_node(const EdgeEnd &end) const {
        return ix_ ? ix_->end_node(l_, end) : cv::end_node(l_, end);
    }
    bool open_at(const std::string &node) const {
        return (ix_ ? ix_->open_end_at(l_, node) : cv::open_end_at(l_, node)).has_value();
    }
    std::optional<EndPose> end_pose(const EdgeEnd &end) const {
        return ix_ ? ix_->end_pose(l_, end) : cv::end_pose(l_, end);
    }
    const Edge *edge(std::string_view id) const { return ix_ ? ix_->edge(l_, id) : edge_by_id(l_, id); }
    // Only on the way to an error: it walks the layout.
    std::string not_open(const EdgeEnd &end) const { return not_open_end_text(l_, end); }
    std::vector<EdgeEnd> toe_ends(const Turnout &t) const {
        return ix_ ? ix_->toe_ends(l_, t) : add_piece::toe_ends(l_, t);
    }
    bool turnout_at(const std::string &node) const {
        if (ix_)
            return ix_->has_turnout_at(node);
        return std::any_of(l_.turnouts.begin(), l_.turnouts.end(),
                           [&](const Turnout &t) { return t.node == node; });
    }

    void add_node(Node n) {
        if (ix_)
            ix_->append_node(l_, std::move(n));
        else
            l_.nodes.push_back(std::move(n));
    }
    void add_edge(Edge e) {
        if (ix_)
            ix_->append_edge(l_, std::move(e));
        else
            l_.edges.push_back(std::move(e));
    }
    void add_turnout(Turnout t) {
        if (ix_)
            ix_->append_turnout(l_, std::move(t));
        else
            l_.turnouts.push_back(std::move(t));
    }
    // Every turnout at the node that has no toe gets `toe`.
    void give_toe(const std::string &node, const EdgeEnd &toe) {
        if (ix_) {
            // A toe that is already set stays, so new track can't take over a turnout that is
            // joined at its toe.
            for (std::size_t t : ix_->turnouts_at(node))
                if (!l_.turnouts[t].toe)
                    ix_->set_toe(l_, t, toe);
            return;
        }
        for (Turnout &t : l_.turnouts)
            if (t.node == node && !t.toe)
                t.toe = toe;
    }
    void erase_track_ends_at(const std::string &node) {
        if (ix_)
            ix_->erase_track_ends_at(l_, node);
        else
            std::erase_if(l_.track_ends, [&](const TrackEnd &te) { return te.node == node; });
    }
    void add_track_end(TrackEnd te) {
        if (ix_)
            ix_->add_track_end(l_, std::move(te));
        else
            l_.track_ends.push_back(std::move(te));
    }
    // Run once after the last track end is added; being stable, it keeps entries with the same
    // node in the order they were added.
    void sort_track_ends() {
        if (ix_)
            ix_->sort_track_ends(l_);
        else
            std::stable_sort(l_.track_ends.begin(), l_.track_ends.end(),
                             [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
    }
    void record(const AddedPiece &piece) {
        if (ix_) {
            ix_->add_plan_piece(l_, piece);
            return;
        }
        // An older entry with this id is dropped first, so a piece laid again has one record, now
        // at the end of the list.
        std::erase_if(l_.plan_edits.added, [&](const AddedPiece &a) { return a.id == piece.id; });
        l_.plan_edits.added.push_back(piece);
    }

private:
    Layout &l_;
    detail::TrackIndex *ix_;
};

Result<std::vector<std::string>> place(const tracklib::Library &lib, const AddedPiece &piece, Site site);

} // namespace

// Gives a copy of the definition, or nothing for parts that can't be placed as a rigid piece:
// unknown ones, flexible track, other articles and parts without roads.
std::optional<tracklib::PartDef> library_piece(const tracklib::Library &lib,
                                               std::string_view system, std::string_view part_no) {
    auto found = lib.find_part(system, part_no);
    if (!found || !found->def)
        return std::nullopt;
    const tracklib::PartDef &d = *found->def;
    if (d.kind == tracklib::PartKind::Flex || d.kind == tracklib::PartKind::Other ||
        d.roads.empty())
        return std::nullopt;
    return d;
}

Result<PlacedPart> fit_part(const tracklib::Library &lib, std::string_view system,
                            std::string_view part_no, const std::map<std::string, double> &values,
                            const Pose &pose, double z, std::size_t port) {
    // Only the check matters here; the definition used below is fetched again, worked out for the
    // given values.
    if (!library_piece(lib, system, part_no))
        return fail(fmt::format("{} is not a placeable part of {}", part_no, system));
    CV_ASSIGN_OR_RETURN(tracklib::PartDef def, lib.part_for_values(system, part_no, values));
    PlacedPart out;
    // Ports count connection points only, while `attach` is an index into all points. With
    // connection points 0, 2 and 3, port 1 means point 2.
    for (std::size_t i = 0; i < def.points.size(); ++i)
        if (def.points[i].connect)
            out.connection_points.push_back(i);
    if (out.connection_points.empty())
        return fail("part has no connection points");
    // Any port number is accepted and wraps round: with two connection points port 3 gives the
    // second one. The empty case has to be refused above, or this would divide by zero.
    out.attach = out.connection_points[port % out.connection_points.size()];
    auto g = tracklib::place_geometry(def, out.attach, pose.pos.x, pose.pos.y, pose.heading);
    CV_CHECK(g.has_value(), "the attach point is a point of the part");
    out.roads = std::move(g->roads);
    out.points = std::move(g->points);
    // Moved only now, because `place_geometry` above still reads the definition.
    out.part = std::move(def);
    out.z = z;
    return out;
}

Result<PlacedPart> fit_part_at_end(const Layout &l, const tracklib::Library &lib,
                                   std::string_view system, std::string_view part_no,
                                   const EdgeEnd &end, std::size_t port) {
    auto at = end_pose(l, end);
    if (!at)
        return fail(no_end(end));
    // The end's heading out of the track becomes the heading of the part, so the part carries on
    // from where the track stops.
    return fit_part(lib, system, part_no, {}, Pose{{at->x, at->y}, at->heading}, at->z, port);
}

Result<PlacedPart> fit_part_at_pose(const tracklib::Library &lib, std::string_view system,
                                    std::string_view part_no, const Pose &pose, double z,
                                    std::size_t port) {
    return fit_part(lib, system, part_no, {}, pose, z, port);
}

Result<std::vector<std::string>> add_piece(Layout &l, const tracklib::Library &lib,
                                           const AddedPiece &piece) {
    return place(lib, piece, Site(l, nullptr));
}

namespace {

// Every check that can fail comes before the first node is added, so a refused piece leaves the
// layout's lists as they were. Keep new checks above that point.
Result<std::vector<std::string>> place(const tracklib::Library &lib, const AddedPiece &piece, Site site) {
    CV_ASSIGN_OR_RETURN(std::size_t number, piece_number(piece.id));
    // Edge ids are built from the piece id, so laying a piece whose edges are still there would
    // give two edges one id.
    if (site.piece_has_edges(piece.id))
        return fail(fmt::format("piece id {} is taken", piece.id));

    // Where: the open end's node, pose and layer, or the free pose.
    Pose target;
    double z = 0;
    std::string layer, plan;
    std::optional<std::string> at_node;
    // An end to attach to wins over a free pose when the piece has both.
    if (piece.at) {
        at_node = site.end_node(*piece.at);
        if (!at_node)
            return fail(no_end(*piece.at));
        if (!site.open_at(*at_node))
            return fail(site.not_open(*piece.at));
        auto p = site.end_pose(*piece.at);
        if (!p)
            return fail(no_end(*piece.at));
        target = Pose{{p->x, p->y}, p->heading};
        z = p->z;
        // The new track takes over the layer and plan of the edge it joins; the piece's own layer
        // counts only at a free pose.
        if (const Edge *e = site.edge(piece.at->edge)) {
            layer = e->layer;
            plan = e->source.plan;
        }
    } else if (piece.pose) {
        target = *piece.pose;
        z = piece.z.value_or(0.0);
        layer = piece.layer;
    } else {
        return fail("a piece needs an end to attach to or a pose");
    }

    CV_ASSIGN_OR_RETURN(PlacedPart fit, fit_part(lib, piece.system, piece.part_no, piece.values,
                                                 target, z, piece.port));
    const tracklib::PartDef &def = fit.part;
    const bool one_road = def.roads.size() == 1;
    // The attach point takes the node of the open end, which is what joins the two tracks. The
    // other points get ids such as "p7:n2" for point 2 of piece p7.
    auto node_id = [&](std::size_t j) {
        return at_node && j == fit.attach ? *at_node : fmt::format("{}:n{}", piece.id, j);
    };
    // A single road carries the bare piece id, "p7"; with several, the road's name follows a dot,
    // so road "a" is "p7.a".
    auto edge_id = [&](std::string_view road) {
        return one_road ? piece.id : fmt::format("{}.{}", piece.id, road);
    };

    for (std::size_t j = 0; j < fit.points.size(); ++j)
        if (!(at_node && j == fit.attach))
            site.add_node(Node{node_id(j), Vec3{fit.points[j].x, fit.points[j].y, z}});

    const tracklib::SystemFile *sys = lib.system(piece.system);
    const bool guide = sys && sys->guide.has_value();
    std::vector<std::string> made;
    for (const tracklib::PlacedRoad &r : fit.roads) {
        Edge e;
        e.id = edge_id(r.name);
        e.a = node_id(r.a);
        e.b = node_id(r.b);
        e.geometry = tracklib::road_geometry(r.poses, r.shape);
        e.length_mm = length(e.geometry);
        // The piece lies level: both ends get the height of the open end or of the free pose, as
        // do its new nodes.
        e.height_a = e.height_b = z;
        e.source.part_no = piece.part_no;
        e.source.plan = plan;
        if (!one_road)
            e.source.leg = r.name;
        // Piece p7 gets 1000007. The sum can't overflow, as `piece_number` has refused larger
        // numbers.
        e.source.index = kAddedPieceIndexBase + number;
        e.layer = layer;
        e.guide = guide;
        // The id is copied before the edge is moved away. `made` follows the order of the roads,
        // which the search for the attach end below relies on.
        made.push_back(e.id);
        site.add_edge(std::move(e));
    }

    // Turnout ids put a "t" before the piece id, "tp7", and add the number when one is given,
    // "tp7.2". Roads and points go through the same lambdas as the edges and nodes above, so the
    // legs name edges that exist.
    tracklib::SwitchNames names{
        [&](std::optional<std::size_t> j) {
            return j ? fmt::format("t{}.{}", piece.id, *j) : fmt::format("t{}", piece.id);
        },
        [&](std::string_view road) { return edge_id(road); },
        [&](std::size_t j) { return node_id(j); },
    };
    std::vector<Turnout> turnouts;
    for (const auto &s : tracklib::place_part(names, piece.part_no, def))
        turnouts.push_back(turnout_of(s));
    for (Turnout &t : turnouts) {
        auto toes = site.toe_ends(t);
        // Only a single candidate settles the toe; with none or several it stays unset.
        if (toes.size() == 1)
            t.toe = toes.front();
    }

    if (at_node) {
        std::optional<EdgeEnd> attach_end;
        // The first road touching the attach point gives the end, a or b by which side of the road
        // lies there.
        for (std::size_t k = 0; k < def.roads.size() && !attach_end; ++k)
            if (touches(def.roads[k], fit.attach))
                attach_end = EdgeEnd{made[k], def.roads[k].a == fit.attach ? End::A : End::B};
        // An end that is a leg of one of the new turnouts can't serve as the toe of a turnout
        // already at the node. The new turnouts are added only after this step, so `give_toe`
        // can't reach them.
        if (attach_end && !is_leg_end(turnouts, *attach_end))
            site.give_toe(*at_node, *attach_end);
        // Track goes on from this node now, so it must no longer be listed as an open end.
        site.erase_track_ends_at(*at_node);
    }
    for (Turnout &t : turnouts)
        site.add_turnout(std::move(t));

    // Track ends are worked out after the turnouts are added, since a node with a turnout gets
    // none. Nor does a point where no road or more than one road ends.
    for (std::size_t j = 0; j < fit.points.size(); ++j) {
        if (at_node && j == fit.attach)
            continue;
        if (roads_at(def, j) != 1)
            continue;
        std::string n = node_id(j);
        if (site.turnout_at(n))
            continue;
        // A connection point is left open; on a buffer part, the point that doesn't connect is
        // closed by the buffer. Such a point on another kind of part gets no track end.
        if (def.points[j].connect)
            site.add_track_end(TrackEnd{std::move(n), false});
        else if (def.kind == tracklib::PartKind::Buffer)
            site.add_track_end(TrackEnd{std::move(n), true});
    }
    site.sort_track_ends();

    site.record(piece);
    return made;
}

} // namespace

Result<std::vector<std::string>> add_piece(Layout &l, const tracklib::Library &lib, const AddedPiece &piece,
                                           detail::TrackIndex &index) {
    return place(lib, piece, Site(l, &index));
}

Result<std::size_t> piece_number(std::string_view id) {
    auto bad = [] { return fail("added piece id must be p<n>"); };
    if (id.size() < 2 || id[0] != 'p')
        return bad();
    std::string_view digits = id.substr(1);
    // A lone zero passes, so "p0" reads as 0, while "p07" is refused.
    if (digits.size() > 1 && digits[0] == '0')
        return bad();
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return bad();
        auto d = static_cast<std::size_t>(c - '0');
        // Tests the next step before taking it, so `n` never overflows. Were the limit 57, then
        // after the digit 5 a 7 passes, as (57 - 7) / 10 is 5, and an 8 fails, as (57 - 8) / 10 is
        // 4.
        if (n > (kMax - d) / 10)
            return bad();
        n = n * 10 + d;
    }
    return n;
}

} // namespace add_piece

std::string next_piece_id(const Layout &l) {
    // Every id a candidate could collide with, cut to its piece part, marks
    // the number n when it reads "p<n>" as a candidate is written (decimal,
    // no leading zero). With k such ids one of 1 … k + 1 is free, so larger
    // numbers need no mark: a table of flags stands in for a set of texts,
    // which this runs once per piece placed.
    const std::size_t most = l.plan_edits.added.size() + l.edges.size() + l.nodes.size() + 1;
    // One flag for each number from 0 to `most`; slot 0 is never marked, as ids with a leading
    // zero are skipped.
    std::vector<bool> taken(most + 1, false);
    auto mark = [&](std::string_view id) {
        if (id.size() < 2 || id[0] != 'p' || id[1] == '0')
            return;
        std::size_t n = 0;
        for (char c : id.substr(1)) {
            if (c < '0' || c > '9')
                return;
            n = n * 10 + static_cast<std::size_t>(c - '0');
            // Stopping here keeps the index inside the table, and keeps a long run of digits from
            // overflowing `n`.
            if (n > most)
                return;
        }
        taken[n] = true;
    };
    for (const AddedPiece &a : l.plan_edits.added)
        mark(a.id);
    for (const Edge &e : l.edges) {
        std::string_view id = e.id;
        // Without a dot `find` gives `npos` and the whole id is taken, so both "p7" and "p7.a"
        // mark 7.
        mark(id.substr(0, id.find('.')));
    }
    for (const Node &n : l.nodes) {
        std::string_view id = n.id;
        // Only ids with a colon count, as new piece nodes are written: "p7:n2" marks 7, a node
        // named just "p7" marks nothing.
        if (auto colon = id.find(':'); colon != std::string_view::npos)
            mark(id.substr(0, colon));
    }
    std::size_t n = 1;
    // Ends inside the table, since there is at least one number more than there are ids. With p1
    // and p3 taken the answer is p2.
    while (taken[n])
        ++n;
    return "p" + std::to_string(n);
}

} // namespace cv::edit
