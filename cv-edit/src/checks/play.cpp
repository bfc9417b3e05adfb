/*
 * Measures how far the track ends at each joint miss one another, weighs that against the play of
 * the two pieces, and closes a gap between two ends by sharing it out over the joints between
 * them. The check works in two steps: shapes come from the geometry alone, then play is looked up
 * for them in the library. A shape names its edges by position, so it holds only for a layout
 * whose edges keep their order. Closing a gap groups the edges into pieces, finds the chain from
 * one end to the other, solves for the smallest weighted moves, and moves track only if no joint
 * exceeds its play.
 */
#include "checks/play.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "ops/transform.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"
#include "edge_lookup.hpp"

namespace cv::edit::play {

namespace {

// The result lies above -180 and up to 180 inclusive. `fmod` keeps the sign of its input, hence a
// correction on either side: -190 stays -190 and becomes 170, 350 becomes -10, and -180 becomes
// 180, so that a half turn has one value only.
double normalise(double d) {
    d = std::fmod(d, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

// The edge's own end point, heading out of the edge.
Pose end_out(const Edge &e, End end) {
    const Geometry &g = e.geometry;
    if (end == End::B)
        return pose_at(g, length(g));
    // At end A the geometry's own heading runs into the edge, so it is turned about; at B it
    // already points outwards.
    Pose p = pose_at(g, 0);
    p.heading += 180.0;
    return p;
}

// Infinite for a misfit where there is no play at all.
double share(double used, double play, double floor) {
    // A play of practically zero is not divided by. A misfit up to `floor` then counts as no use
    // at all and a larger one as infinite use, which exceeds any limit the callers compare with. A
    // NaN misfit with real play stays NaN, and the callers skip it.
    if (play > 1e-9)
        return used / play;
    return used > floor ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

tracklib::JointPlay edge_play(const Layout &l, const tracklib::Library &lib, const Edge &e,
                              const std::vector<std::string> &systems) {
    // Flex track has no part play of its own; the joint rules give it the play of the rigid piece
    // it meets. `systems` is passed in so that a caller asking for many edges works the list out
    // once.
    if (e.is_flex())
        return {};
    return lib.joint_play(system_of_piece(lib, l, e, systems), trim_ascii(e.source.part_no));
}

namespace {

// A joint closer than this fits whatever its play: the check does not look
// its play up.
bool closed_tight(const Joint &j) { return j.offset_mm <= 0.05 && j.angle_deg <= 0.02; }

// Without `tight` the joints that close tight are left out.
std::vector<JointShape> collect_shapes(const Layout &l, bool tight) {
    // Node ids numbered in order of first appearance; the edge ends at each
    // number in one flat list, in edge order with end A before end B. The
    // joints come in node order.
    IdMap number;
    // Two ends per edge is the most node ids there can be.
    number.reserve(2 * l.edges.size());
    std::vector<std::string_view> node_ids;
    std::vector<std::size_t> node_at(2 * l.edges.size());
    // Pieces are mostly listed along the track: an edge that starts where
    // the one before it ends takes that end's number without a lookup. The
    // others' table slots are loaded a few edges ahead, and the edge records
    // further ahead still, so that reading an id to hash it does not wait
    // for its record.
    constexpr std::size_t kAhead = 16, kRecordAhead = 64;
    for (std::size_t k = 0; k < node_at.size(); ++k) {
        // Prefetches are hints and change no result. The bounds tests are still needed, since they
        // keep the index of the edge ahead within the list.
        if (k % 2 == 0 && k + kRecordAhead < node_at.size())
            __builtin_prefetch(&l.edges[(k + kRecordAhead) / 2].b);
        if (k + kAhead < node_at.size()) {
            const Edge &ahead = l.edges[(k + kAhead) / 2];
            number.prefetch(k % 2 == 0 ? ahead.a : ahead.b);
        }
        const Edge &e = l.edges[k / 2];
        std::string_view id = k % 2 == 0 ? e.a : e.b;
        // k is even here, so k - 1 is end B of the edge before and its number is already set.
        if (k >= 2 && k % 2 == 0 && id == l.edges[k / 2 - 1].b) {
            node_at[k] = node_at[k - 1];
            continue;
        }
        // A node seen for the first time gets the next free number, which equals the length of
        // `node_ids`; a known node gets its old, smaller number. That comparison is what keeps
        // `node_ids` in step with the numbers.
        node_at[k] = number.emplace(id, number.size());
        if (node_at[k] == node_ids.size())
            node_ids.push_back(id);
    }
    // A counting sort: counts are stored one place up and then summed, so node n's ends lie in
    // `flat` from first[n] up to first[n + 1]. With the ends numbered 0, 1, 1, 2 the counts 0, 1,
    // 2, 1 become 0, 1, 3, 4, and node 1 has places 1 and 2.
    std::vector<std::size_t> first(number.size() + 1, 0);
    for (std::size_t n : node_at)
        ++first[n + 1];
    for (std::size_t n = 1; n < first.size(); ++n)
        first[n] += first[n - 1];
    std::vector<std::pair<std::size_t, End>> flat(node_at.size());
    {
        // The write positions are a copy, because `first` is still needed unchanged to read the
        // ranges back. Filling in order of k keeps the ends at each node in edge order.
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < node_at.size(); ++k)
            flat[fill[node_at[k]]++] = {k / 2, k % 2 == 0 ? End::A : End::B};
    }
    std::vector<JointShape> out;
    for (std::size_t no = 0; no < node_ids.size(); ++no) {
        const std::string_view node = node_ids[no];
        const std::span<const std::pair<std::size_t, End>> ends(flat.data() + first[no], first[no + 1] - first[no]);
        if (ends.size() < 2)
            continue;
        // The first end of each piece, pieces in order of first appearance;
        // only a node where exactly two pieces meet is a joint.
        std::array<std::pair<std::size_t, End>, 3> pieces;
        // Three places are enough: the loop stops as soon as a third piece turns up, since the
        // node is then no joint however many more follow.
        std::size_t count = 0;
        for (const auto &end : ends) {
            const Edge &e = l.edges[end.first];
            const bool flex = e.is_flex();
            bool seen = false;
            for (std::size_t k = 0; k < count && !seen; ++k) {
                // The first line of the test lets a flex edge with both ends at this node count
                // once; the second takes edges of one rigid piece, such as two legs meeting at a
                // turnout's node, as one.
                const Edge &o = l.edges[pieces[k].first];
                // Each flex edge is a piece of its own, but one edge is one piece.
                seen = flex || o.is_flex() ? pieces[k].first == end.first
                                           : o.source.index == e.source.index && o.source.plan == e.source.plan;
            }
            if (!seen)
                pieces[count++] = end;
            if (count == 3)
                break;
        }
        if (count != 2)
            continue;
        const Edge &e1 = l.edges[pieces[0].first];
        const Edge &e2 = l.edges[pieces[1].first];
        Pose p1 = end_out(e1, pieces[0].second);
        Pose p2 = end_out(e2, pieces[1].second);
        Joint j;
        j.offset_mm = Vec2::distance(p1.pos, p2.pos);
        // Both poses head out of their edges, so ends in line differ by 180° and measure 0.
        // Headings of 90 and 268 give -358, which normalises to 2: the joint is bent by 2°.
        j.angle_deg = std::abs(normalise(p1.heading - p2.heading - 180.0));
        if (!tight && closed_tight(j))
            continue;
        j.node = std::string(node);
        j.first = {e1.id, pieces[0].second};
        j.second = {e2.id, pieces[1].second};
        out.push_back({std::move(j), pieces[0].first, pieces[1].first});
    }
    return out;
}

std::vector<Joint> collect_joints(const Layout &l, const tracklib::Library &lib, bool play_of_tight) {
    return with_play(l, lib, collect_shapes(l, play_of_tight));
}

} // namespace

std::vector<JointShape> joint_shapes(const Layout &l) { return collect_shapes(l, false); }

// The offsets and angles are taken over from the shapes, not measured again, and the edge
// positions in them are not checked against the layout. The result has one joint per shape, in the
// same order.
std::vector<Joint> with_play(const Layout &l, const tracklib::Library &lib, const std::vector<JointShape> &shapes) {
    // Looked up at the first joint whose play counts: most joints of a plan
    // close tight.
    // The added pieces' systems from a table made once, as `edge_play`
    // finds them.
    std::optional<PieceSystems> systems;
    auto play = [&](const Edge &e) {
        if (e.is_flex())
            return tracklib::JointPlay{};
        return lib.joint_play(systems->of(e), trim_ascii(e.source.part_no));
    };
    std::vector<Joint> out;
    out.reserve(shapes.size());
    for (const JointShape &shape : shapes) {
        Joint j = shape.joint;
        const Edge &e1 = l.edges[shape.first_edge];
        const Edge &e2 = l.edges[shape.second_edge];
        // Must come before the first call of `play`, which reads the table without testing for it.
        // With no shapes the table is never built.
        if (!systems)
            systems.emplace(lib, l);
        tracklib::JointPlay a = play(e1);
        tracklib::JointPlay b = play(e2);
        // Between flex and rigid track the rigid piece's play counts whole, as averaging would mix
        // in the flex edge's default. Two rigid pieces share theirs: 0.4 and 0.8 mm make 0.6 mm.
        if (e1.is_flex() != e2.is_flex()) {
            tracklib::JointPlay p = e1.is_flex() ? b : a;
            j.play_mm = p.mm;
            j.play_deg = p.deg;
        } else {
            j.play_mm = (a.mm + b.mm) / 2.0;
            j.play_deg = (a.deg + b.deg) / 2.0;
        }
        out.push_back(std::move(j));
    }
    return out;
}

// Includes the joints that close tight, unlike `joint_shapes`. A node gives at most one joint, so
// ordering by node id leaves no ties.
std::vector<Joint> joints(const Layout &l, const tracklib::Library &lib) {
    std::vector<Joint> out = collect_joints(l, lib, true);
    std::sort(out.begin(), out.end(), [](const Joint &x, const Joint &y) { return x.node < y.node; });
    return out;
}

std::vector<Issue> joint_play_check(const Layout &l, const tracklib::Library &lib) {
    return joint_play_check(l, lib, joint_shapes(l));
}

// The larger of the offset's and the angle's share of their play decides. An offset of 0.4 mm with
// 0.5 mm play is 0.8 and gives a warning; 0.6 mm is 1.2 and gives a contradiction.
std::vector<Issue> joint_play_check(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<JointShape> &shapes) {
    // One issue per node, by node id; the checks' caller orders them again.
    std::vector<Issue> out;
    std::optional<NodeLookup> nodes; // at the first joint with an issue
    for (const Joint &j : with_play(l, lib, shapes)) {
        // The caller may pass shapes that include tight joints, so they are dropped here too.
        if (closed_tight(j))
            continue;
        // A joint with neither kind of play has no measure to be judged by. If only one kind is
        // missing, a misfit of that kind counts as infinite and the joint is beyond its play.
        if (j.play_mm <= 1e-9 && j.play_deg <= 1e-9)
            continue;
        double s = 0;
        for (double x : {share(j.offset_mm, j.play_mm, 1e-6), share(j.angle_deg, j.play_deg, 1e-6)})
            if (!std::isnan(x))
                s = std::max(s, x);
        // Exactly half the play is still quiet, and exactly all of it is still a warning.
        if (s <= 0.5)
            continue;
        bool beyond = s > 1.0;
        std::string text = fmt::format("joint {}: {:.1f} of {:.1f} mm, {:.2f} of {:.2f}°",
                                       beyond ? "beyond its play" : "uses most of its play",
                                       j.offset_mm, j.play_mm, j.angle_deg, j.play_deg);
        Issue i = Issue::make(beyond ? Severity::contradiction : Severity::warning, j.node,
                              std::move(text))
                      .with_check("joints")
                      .with_key(beyond ? "issue-joint-beyond" : "issue-joint-play",
                                {{"mm", IssueNum{j.offset_mm, 1}},
                                 {"play", IssueNum{j.play_mm, 1}},
                                 {"deg", IssueNum{j.angle_deg, 2}},
                                 {"playdeg", IssueNum{j.play_deg, 2}}});
        if (!nodes)
            nodes.emplace(l);
        // Without a node record the issue is kept and merely has no place.
        if (const Node *n = nodes->find(j.node))
            i.at = n->pos;
        out.push_back(std::move(i));
    }
    std::sort(out.begin(), out.end(), [](const Issue &a, const Issue &b) { return a.object < b.object; });
    return out;
}

namespace {

std::string no_end(const EdgeEnd &e) {
    return fmt::format("no end {}.{} (no such edge, or that end is not open)", e.edge,
                       json::name(e.end));
}

// Pieces numbered in order of their first edge; a flex edge, or an edge
// without a piece key, is a piece of its own.
struct PieceGraph {
    std::vector<std::size_t> piece_of;             // by edge index
    std::vector<std::vector<std::size_t>> edges;   // by piece, in edge order
    std::unordered_map<std::string_view, std::vector<std::size_t>> at_node; // sorted, unique

    explicit PieceGraph(const Layout &l) {
        std::map<std::pair<std::string, std::size_t>, std::size_t> keyed;
        piece_of.resize(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            // The next free number stands for a new piece. For a keyed edge `try_emplace` returns
            // the number given to the piece's first edge, if there was one; only a number equal to
            // the list's length opens a new entry.
            std::size_t p = edges.size();
            if (auto key = plan_piece(e))
                p = keyed.try_emplace({key->plan, key->index}, edges.size()).first->second;
            if (p == edges.size())
                edges.emplace_back();
            edges[p].push_back(i);
            piece_of[i] = p;
            for (const std::string *n : {&e.a, &e.b}) {
                auto &at = at_node[*n];
                if (std::find(at.begin(), at.end(), p) == at.end())
                    at.insert(std::upper_bound(at.begin(), at.end(), p), p);
            }
        }
    }

    // The pieces at the nodes of piece p's edges (node a, then b), p included.
    template <class F>
    void each_neighbour(const Layout &l, std::size_t p, F &&f) const {
        // `f` gets p itself, and may get the same neighbour several times when pieces share more
        // than one node or p has several edges at one. Callers have to filter these.
        for (std::size_t ei : edges[p]) {
            const Edge &e = l.edges[ei];
            for (const std::string *n : {&e.a, &e.b}) {
                auto it = at_node.find(*n);
                if (it == at_node.end())
                    continue;
                for (std::size_t q : it->second)
                    f(q, *n);
            }
        }
    }
};

struct Entry {
    Vec2 at;
    double play_mm = 0;
    double play_deg = 0;
    double stiffness = 1;
};

// Follows the same rule as `with_play`, so the gap is spread within the play that the check later
// measures against.
tracklib::JointPlay joint_of(const Layout &l, const tracklib::Library &lib, const Edge &a,
                             const Edge &b, const std::vector<std::string> &systems) {
    tracklib::JointPlay pa = edge_play(l, lib, a, systems);
    tracklib::JointPlay pb = edge_play(l, lib, b, systems);
    if (a.is_flex() != b.is_flex())
        return a.is_flex() ? pb : pa;
    return {(pa.mm + pb.mm) / 2.0, (pa.deg + pb.deg) / 2.0};
}

double det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

// Every test up to the pinned edges returns before any track is moved. The report describes the
// gap as it was beforehand.
Result<SpreadReport> spread_gap(Layout &l, const tracklib::Library &lib, const EdgeEnd &first,
                                const EdgeEnd &second) {
    auto pose1 = end_pose(l, first);
    if (!pose1)
        return fail(no_end(first));
    auto pose2 = end_pose(l, second);
    if (!pose2)
        return fail(no_end(second));

    const PieceGraph g(l);
    auto edge_index = [&](const std::string &id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            if (l.edges[i].id == id)
                return i;
        return std::nullopt;
    };
    auto i1 = edge_index(first.edge);
    if (!i1)
        return fail(no_end(first));
    auto i2 = edge_index(second.edge);
    if (!i2)
        return fail(no_end(second));
    const std::size_t p1 = g.piece_of[*i1], p2 = g.piece_of[*i2];
    if (p1 == p2)
        return fail("both ends are on one piece");

    // Breadth first from p1; each piece remembers the piece and the node it
    // was reached through.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Pieces are marked when queued, so each enters the queue once and keeps its first
    // predecessor. Breadth first makes the chain one with the fewest pieces; among equals the edge
    // order and the sorted node lists decide, so the answer is repeatable.
    std::vector<std::size_t> pred(g.edges.size(), none);
    std::vector<std::string_view> via(g.edges.size());
    std::vector<char> visited(g.edges.size(), 0);
    visited[p1] = 1;
    std::queue<std::size_t> queue;
    queue.push(p1);
    bool found = false;
    while (!queue.empty()) {
        std::size_t p = queue.front();
        queue.pop();
        if (p == p2) {
            found = true;
            break;
        }
        g.each_neighbour(l, p, [&](std::size_t q, std::string_view node) {
            if (visited[q])
                return;
            visited[q] = 1;
            pred[q] = p;
            via[q] = node;
            queue.push(q);
        });
    }
    if (!found)
        return fail("the ends are not on one strand");
    // Followed back from p2 and then reversed, so chain[0] is p1 and chain[k] is p2. The pieces
    // differ, so k is at least 1, and joint i lies between chain[i - 1] and chain[i].
    std::vector<std::size_t> chain{p2};
    while (chain.back() != p1)
        chain.push_back(pred[chain.back()]);
    std::reverse(chain.begin(), chain.end());
    const std::size_t k = chain.size() - 1;

    const std::vector<std::string> systems = systems_used(l, lib);
    auto single_straight = [&](std::size_t p) {
        return g.edges[p].size() == 1 &&
               std::holds_alternative<Straight>(l.edges[g.edges[p][0]].geometry);
    };
    std::vector<Entry> entries;
    std::vector<Vec2> joint_at; // J1 ... Jk as they lie before any move
    for (std::size_t i = 1; i <= k; ++i) {
        const Node *n = node_by_id(l, via[chain[i]]);
        if (!n)
            return fail("joint without a node");
        tracklib::JointPlay p = joint_of(l, lib, l.edges[g.edges[chain[i - 1]][0]],
                                         l.edges[g.edges[chain[i]][0]], systems);
        // A joint between two plain straights counts as ten times stiffer. Its weight drops to a
        // tenth, so the bend goes by preference to other joints and straight runs stay straighter.
        bool stiff = single_straight(chain[i - 1]) && single_straight(chain[i]);
        entries.push_back({n->pos.xy(), p.mm, p.deg, stiff ? 10.0 : 1.0});
        joint_at.push_back(n->pos.xy());
    }
    const Vec2 x1{pose1->x, pose1->y}, x2{pose2->x, pose2->y};
    {
        // The joint to be closed takes its part as well, as the last entry. It lies at x2 itself,
        // so turning there does not shift the end.
        tracklib::JointPlay p = joint_of(l, lib, l.edges[*i1], l.edges[*i2], systems);
        entries.push_back({x2, p.mm, p.deg, 1.0});
    }
    double total_play = 0;
    bool any_play = false;
    for (const Entry &e : entries) {
        total_play += e.play_mm;
        any_play = any_play || e.play_mm > 1e-9 || e.play_deg > 1e-9;
    }
    if (!any_play)
        return fail("these pieces have no joint play");

    // What the second end has to gain: the shift on to x1 and the turn that makes it face the
    // first end. Headings of 0 and 180 already face each other and give 0.
    const double theta = deg_to_rad(normalise(pose1->heading + 180.0 - pose2->heading));
    const double r[3] = {x1.x - x2.x, x1.y - x2.y, theta};
    struct Column {
        double c[3];
        double w;
    };
    std::vector<Column> cols;
    cols.reserve(entries.size() * 3);
    // Three columns per joint say how x, y and heading of the second end answer to a turn, a slide
    // in x and a slide in y. The turn is taken as small: about a joint 100 mm to the left of x2
    // its column is (0, 100, 1), so 0.01 rad lifts the end by 1 mm. The weight is the play squared
    // over the stiffness, so a joint without play gets no movement.
    for (const Entry &e : entries) {
        double rad = deg_to_rad(e.play_deg);
        cols.push_back({{-(x2.y - e.at.y), x2.x - e.at.x, 1.0}, rad * rad / e.stiffness});
        cols.push_back({{1.0, 0.0, 0.0}, e.play_mm * e.play_mm / e.stiffness});
        cols.push_back({{0.0, 1.0, 0.0}, e.play_mm * e.play_mm / e.stiffness});
    }
    // Weighted least squares: of all movements that add up to `r`, this finds those with the least
    // sum of squares over weight. `m` is the 3 by 3 matrix that ties the multipliers `lambda` to
    // `r`.
    double m[3][3] = {};
    for (const Column &c : cols)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                m[a][b] += c.w * c.c[a] * c.c[b];
    const double det = det3(m);
    // Written as a negated comparison so that a NaN determinant is refused as well.
    if (!(std::abs(det) >= 1e-18))
        return fail("the joints cannot close this gap");
    double lambda[3];
    // Cramer's rule: each unknown is the determinant with its column replaced by `r`, over that of
    // `m`, which the test above keeps away from zero.
    for (int col = 0; col < 3; ++col) {
        double mc[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                mc[a][b] = b == col ? r[a] : m[a][b];
        lambda[col] = det3(mc) / det;
    }
    std::vector<double> delta(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Column &c = cols[i];
        delta[i] = c.w * (c.c[0] * lambda[0] + c.c[1] * lambda[1] + c.c[2] * lambda[2]);
    }

    double max_share = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        double turn = std::abs(delta[3 * j]) * 180.0 / std::numbers::pi;
        // The two slides are one movement of the joint, so their combined length is held against
        // the play, not each axis by itself.
        double slide = std::hypot(delta[3 * j + 1], delta[3 * j + 2]);
        for (double s : {share(turn, entries[j].play_deg, 1e-6), share(slide, entries[j].play_mm, 1e-6)})
            if (!std::isnan(s))
                max_share = std::max(max_share, s);
    }
    SpreadReport report;
    report.offset_mm = Vec2::distance(x1, x2);
    report.angle_deg = std::abs(rad_to_deg(theta));
    report.play_mm = total_play;
    report.joints = entries.size();
    report.max_share = max_share;
    // The small excess over 1 allows for rounding, so that a gap needing exactly the whole play is
    // still closed.
    if (max_share > 1.000001)
        return fail(fmt::format("beyond the joints' play: {:.1f} mm over {} joints with {:.1f} mm play",
                                report.offset_mm, report.joints, total_play));

    // Owners: track hanging off the chain goes with the chain piece it
    // hangs from; track touching several chain pieces with the lowest.
    std::vector<std::size_t> owner(g.edges.size(), none);
    std::vector<std::size_t> chain_index(g.edges.size(), none);
    for (std::size_t i = 0; i <= k; ++i) {
        owner[chain[i]] = i;
        chain_index[chain[i]] = i;
    }
    std::vector<char> in_fill(g.edges.size(), 0);
    // Each chain piece floods outwards over track that is not on the chain. Reaching another chain
    // piece directly means nothing, but reaching it through such track shows a loop: a siding from
    // chain piece 1 back to piece 4 goes with piece 1. Track not connected to the chain keeps
    // `none` and is never moved.
    for (std::size_t i = 0; i <= k; ++i) {
        std::size_t fill_owner = i;
        std::vector<std::size_t> fill, stack{chain[i]};
        while (!stack.empty()) {
            std::size_t p = stack.back();
            stack.pop_back();
            g.each_neighbour(l, p, [&](std::size_t q, std::string_view) {
                if (q == p || in_fill[q])
                    return;
                if (chain_index[q] != none) {
                    if (p != chain[i])
                        fill_owner = std::min(fill_owner, chain_index[q]);
                    return;
                }
                if (owner[q] != none)
                    return;
                in_fill[q] = 1;
                fill.push_back(q);
                stack.push_back(q);
            });
        }
        // Set only after the whole flood, since a loop found late can still lower the owner.
        for (std::size_t q : fill)
            owner[q] = fill_owner;
    }
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        std::size_t o = owner[g.piece_of[i]];
        // Owner 0, the first end's piece with what hangs from it, stays put, so pins there do not
        // matter.
        if (o != none && o >= 1 && l.edges[i].pinned)
            return fail(fmt::format("{} is pinned", l.edges[i].id));
    }

    // The group beyond joint j grows as j goes down: the joint nearest the
    // second end moves first, each about where its joint lay before.
    std::vector<std::vector<std::string>> by_owner(k + 1);
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (std::size_t o = owner[g.piece_of[i]]; o != none && o >= 1)
            by_owner[o].push_back(l.edges[i].id);
    std::set<std::string> group;
    // With k = 3, piece 3 turns about J3, then 2 and 3 about J2, then 1 to 3 about J1. In this
    // order each pivot is still at its recorded place when its turn comes. The movement of the
    // closing joint, the last entry, is not applied: it is the misfit that remains between the two
    // ends, within that joint's play.
    for (std::size_t j = k; j >= 1; --j) {
        group.insert(by_owner[j].begin(), by_owner[j].end());
        Transform t;
        t.rotate_deg = rad_to_deg(delta[3 * (j - 1)]);
        t.pivot = joint_at[j - 1];
        t.translate = {delta[3 * (j - 1) + 1], delta[3 * (j - 1) + 2]};
        transform::transform(l, group, t);
    }
    if (Status joined = join_ends(l, plan_edit::Bridge{first, second}); !joined.ok())
        return joined.take_error();
    return report;
}

} // namespace cv::edit::play
