/*
 * Works out what has to be built under raised track, and lists it for cutting. compute picks the
 * edges that lie above the boards, joins them into runs through nodes where exactly two raised
 * ends meet, cuts each run into roadbed pieces and sets risers below them. Positions along a run
 * are distances from its start, interpolated between samples taken while walking its edges.
 * cut_list turns the result into rows of text, and cut_list_csv writes those rows as a
 * semicolon-separated table.
 */
#include "ops/substructure.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "cv/edit/frames.hpp"
#include "systems.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/polygon.hpp"

namespace cv::edit {

namespace {

// Where boards overlap, the first in the list decides; a point off all boards is measured from
// height 0.
double board_top(const Layout &l, Vec2 p) {
    for (const Board &b : l.boards)
        if (outline_contains(b.outline, p))
            return b.z_mm;
    return 0;
}

// Samples per edge: enough for the longest plan at 50 mm steps, and a bound
// for a length read from a file.
constexpr double kMaxSamples = 100000;

SubstructureFrame frame_record(TerrainFrame &&f) {
    // The members are filled from left to right, so the number of cut-outs is read before the list
    // is moved away.
    SubstructureFrame out{f.name, f.profile_name, f.cutouts.size(), {}, {}, std::move(f.outline), std::move(f.cutouts),
                          std::move(f.issues)};
    if (!out.outline.empty()) {
        // The box starts at a point of the outline, not at zero, or a frame away from the origin
        // would be stretched to reach it. Without an outline it keeps its default corners.
        out.lo = out.hi = out.outline.front();
        for (Vec2 p : out.outline) {
            out.lo = {std::min(out.lo.x, p.x), std::min(out.lo.y, p.y)};
            out.hi = {std::max(out.hi.x, p.x), std::max(out.hi.y, p.y)};
        }
    }
    return out;
}

} // namespace

bool edge_above_boards(const Layout &l, const Edge &e) {
    // A bridge edge never counts as raised here, whatever its height, so it gets neither roadbed
    // nor risers.
    if (e.bridge)
        return false;
    auto raised_at = [&](double d) {
        // More than half a millimetre above the board under that very point; an edge that crosses
        // onto another board is measured against that one.
        return e.height_at(d) - board_top(l, e.pose_at(d).pos) > 0.5;
    };
    double len = std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
    // A length of 120 mm gives 3 steps and samples at 0, 40 and 80; the end at 120 is tested after
    // the loop. Even a length of 0 gets one sample.
    double n = std::clamp(std::ceil(len / 50.0), 1.0, kMaxSamples);
    auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i)
        if (raised_at(static_cast<double>(i) * len / n))
            return true;
    // A sloping edge counts even when no sample lies high enough.
    return raised_at(len) || e.max_slope() > 0.0001;
}

namespace substructure {

namespace {

// One point of a run. Heading and slope are taken in the direction of the walk, and the distance
// counts from the start of the run, not of the edge.
struct RunSample {
    Vec2 pos;
    double heading_deg = 0;
    double z = 0;
    double slope = 0;
    double distance_mm = 0;
};

// A chain of raised edges walked from node start to node end. The samples are in order of
// distance, at least two of them; joints holds the distances at which one edge passes into the
// next. The width is that of the widest edge.
struct RaisedRun {
    std::vector<RunSample> samples;
    std::vector<double> joints;
    std::string start;
    std::string end;
    double width_mm = 0;
};

double finite_length(const Edge &e) {
    return std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
}

// Linear between the two samples around `s`; heading and slope of the earlier.
RunSample at_distance(const RaisedRun &run, double s) {
    const auto &v = run.samples;
    auto it = std::lower_bound(v.begin(), v.end(), s,
                               [](const RunSample &r, double d) { return r.distance_mm < d; });
    auto i = static_cast<std::size_t>(it - v.begin());
    // Keeps a sample on both sides, also for s at or beyond an end. With samples at 0, 10 and 20,
    // s = 14 finds index 2 and lies 0.4 of the way from 10 to 20.
    i = std::clamp<std::size_t>(i, 1, v.size() - 1);
    const RunSample &p = v[i - 1], &q = v[i];
    // An edge of length 0 leaves two samples at the same distance; the earlier one is taken then,
    // not a division by zero.
    double t = p.distance_mm < q.distance_mm
                   ? std::clamp((s - p.distance_mm) / (q.distance_mm - p.distance_mm), 0.0, 1.0)
                   : 0.0;
    RunSample r = p;
    r.pos = p.pos + (q.pos - p.pos) * t;
    r.z = p.z + (q.z - p.z) * t;
    r.distance_mm = s;
    return r;
}

using NodeMap = std::map<std::string, std::vector<std::pair<std::size_t, bool>>, std::less<>>;

// Walks from `first` in the direction of `back`; none when the run comes
// back onto its own edge at a node where nothing else meets (it is dropped).
std::optional<RaisedRun> walk(const Layout &l, const tracklib::Library &lib,
                              const PieceSystems &systems, const Construction &c,
                              const NodeMap &nodes, std::vector<bool> &walked, std::size_t first, bool back) {
    RaisedRun run;
    run.start = back ? l.edges[first].b : l.edges[first].a;
    std::size_t edge = first;
    for (bool first_edge = true;; first_edge = false) {
        // Marked before the next edge is looked up, so a ring stops when it comes back here and
        // compute does not start from this edge again.
        walked[edge] = true;
        const Edge &e = l.edges[edge];
        const tracklib::SystemFile *sys = lib.system(systems.of(e));
        double bed = sys ? sys->bed_mm : 40.0;
        // The margin is added on both sides: a bed of 40 mm with a margin of 5 mm gives 50 mm.
        run.width_mm = std::max(run.width_mm, bed + 2 * c.roadbed_margin_mm);
        const double len = finite_length(e);
        // Steps of at most 10 mm until the cap is reached: 25 mm gives 3 steps of 8.33 mm.
        const double k = std::clamp(std::ceil(len / 10.0), 1.0, static_cast<double>(kMaxEdgeSamples));
        const auto steps = static_cast<std::size_t>(k);
        double base = 0;
        if (!first_edge) {
            base = run.samples.back().distance_mm;
            run.joints.push_back(base);
        }
        // Later edges leave out their first point, because the last sample of the edge before
        // already stands there.
        for (std::size_t m = first_edge ? 0 : 1; m <= steps; ++m) {
            double y = static_cast<double>(m) * len / k;
            // Walked backwards, the edge is read from its b end: the heading turns by 180° and the
            // slope changes sign, while the height stays the same.
            double at = back ? len - y : y;
            Pose p = e.pose_at(at);
            double slope = e.slope_at(at);
            run.samples.push_back({p.pos, back ? p.heading + 180 : p.heading, e.height_at(at),
                                   back ? -slope : slope, y + base});
        }
        const std::string &far = back ? e.a : e.b;
        run.end = far;
        auto found = nodes.find(far);
        // One entry is an end of the raised track, three or more a junction; the run stops at
        // both.
        if (found == nodes.end() || found->second.size() != 2)
            return run;
        const auto &list = found->second;
        auto other = std::find_if(list.begin(), list.end(), [&](const auto &entry) { return entry.first != edge; });
        if (other == list.end())
            return std::nullopt;
        // A closed ring has come round to its first edge, so start and end are the same node.
        if (walked[other->first])
            return run;
        edge = other->first;
        // The flag says that the next edge has its b end at this node, so it has to be walked
        // backwards.
        back = other->second;
    }
}

// The centre line between two distances: interpolated ends with the run's samples between them.
// From 15 to 35 with samples each 10 mm it takes 15, 20, 30 and 35. The small margins keep a
// sample that falls on an end from appearing twice.
std::vector<Vec2> centre_points(const RaisedRun &run, double from, double to, double &z_from, double &z_to) {
    std::vector<Vec2> pts;
    RunSample a = at_distance(run, from), b = at_distance(run, to);
    pts.push_back(a.pos);
    auto it = std::upper_bound(run.samples.begin(), run.samples.end(), from + 0.000001,
                               [](double d, const RunSample &r) { return d < r.distance_mm; });
    for (; it != run.samples.end() && it->distance_mm < to - 0.000001; ++it)
        pts.push_back(it->pos);
    pts.push_back(b.pos);
    z_from = a.z;
    z_to = b.z;
    return pts;
}

// Length and width of the rectangle around the outline, turned to the line from first to last
// centre point. A straight piece 600 mm long and 50 mm wide laid at 45° therefore gives 600 by 50,
// not the larger box along the axes. When both ends coincide, the x axis is used.
std::array<double, 2> extent(const std::vector<Vec2> &centre, const std::vector<Vec2> &outline) {
    Vec2 u{1, 0};
    Vec2 chord = centre.back() - centre.front();
    double len = std::hypot(chord.x, chord.y);
    if (len > 0.000000001)
        u = chord * (1 / len);
    double lo_a = INFINITY, hi_a = -INFINITY, lo_c = INFINITY, hi_c = -INFINITY;
    for (Vec2 p : outline) {
        Vec2 d = p - centre.front();
        double along = d.dot(u), across = d.y * u.x - d.x * u.y;
        lo_a = std::min(lo_a, along);
        hi_a = std::max(hi_a, along);
        lo_c = std::min(lo_c, across);
        hi_c = std::max(hi_c, across);
    }
    if (outline.empty())
        return {0, 0};
    return {hi_a - lo_a, hi_c - lo_c};
}

// Distances at which risers stand: both ends and the joints between the n pieces are fixed, and
// the gaps between are divided evenly. For L = 1000, n = 2 and an interval of 300, each half of
// 500 is split in two, giving 0, 250, 500, 750 and 1000.
std::vector<double> stations(const RaisedRun &run, double L, std::size_t n, double interval) {
    std::vector<double> st{0, L};
    for (std::size_t j = 1; j < n; ++j)
        st.push_back(static_cast<double>(j) * L / static_cast<double>(n));
    for (std::size_t i = 1; i < run.samples.size(); ++i) {
        if (std::abs(run.samples[i].slope - run.samples[i - 1].slope) <= 0.002)
            continue;
        double s = run.samples[i].distance_mm;
        bool at_joint = std::any_of(run.joints.begin(), run.joints.end(),
                                    [&](double j) { return std::abs(j - s) <= 0.000001; });
        bool near = std::any_of(st.begin(), st.end(), [&](double o) { return std::abs(o - s) < interval / 4; });
        if (at_joint && !near)
            st.push_back(s);
    }
    std::sort(st.begin(), st.end());
    std::vector<double> kept;
    // Nearly equal positions are merged after sorting, so no gap below has length 0.
    for (double s : st)
        if (kept.empty() || s - kept.back() > 0.000001)
            kept.push_back(s);
    std::vector<double> out;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        double p = kept[i], q = kept[i + 1];
        double k = std::max(std::ceil((q - p) / interval), 1.0);
        auto count = static_cast<std::size_t>(k);
        // Each gap adds its start but not its end, which is the start of the next gap; L itself
        // follows after the loop.
        for (std::size_t j = 0; j < count; ++j)
            out.push_back(p + static_cast<double>(j) * (q - p) / k);
    }
    out.push_back(L);
    return out;
}

} // namespace

Substructure compute(const Layout &l, const tracklib::Library &lib) {
    Substructure out;
    const Construction c = l.settings.effective_construction();
    // The lower bounds keep a zero or tiny setting from dividing by zero or giving a flood of
    // pieces and risers.
    const double piece_limit = std::max(c.roadbed_max_length_mm, 100.0);
    const double interval = std::max(c.riser_interval_mm, 50.0);
    const PieceSystems systems(lib, l);

    std::vector<bool> raised(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        raised[i] = edge_above_boards(l, l.edges[i]);
    // Raised edges by node, with true where the edge's b end lies there. Flat track is left out,
    // so a node where raised track comes down to it has one entry and ends the run.
    NodeMap nodes;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (!raised[i])
            continue;
        nodes[l.edges[i].a].emplace_back(i, false);
        nodes[l.edges[i].b].emplace_back(i, true);
    }
    // Ends and junctions come first, so that each open run is walked from one of its ends;
    // starting in its middle would split it. The raised edges added afterwards catch the closed
    // rings, which have no such node.
    std::vector<std::pair<std::size_t, bool>> starts;
    for (const auto &entry : nodes)
        if (entry.second.size() != 2)
            starts.insert(starts.end(), entry.second.begin(), entry.second.end());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (raised[i])
            starts.emplace_back(i, false);

    std::vector<bool> walked(l.edges.size());
    std::map<std::string, std::vector<std::string>, std::less<>> ends;
    for (const auto &start : starts) {
        if (walked[start.first])
            continue;
        std::optional<RaisedRun> run = walk(l, lib, systems, c, nodes, walked, start.first, start.second);
        if (!run)
            continue;
        const double L = run->samples.back().distance_mm;
        if (!(L >= 1))
            continue;
        // Bounded like the stations: a run from a huge file gets longer pieces.
        const double n_pieces = std::clamp(std::ceil(L / piece_limit), 1.0, static_cast<double>(kMaxRunStations));
        // A run of 2500 mm with a limit of 1200 gives 3 equal pieces of 833.3 mm, not two full
        // ones and a short rest.
        const auto n = static_cast<std::size_t>(n_pieces);
        // Names count on over all runs: a piece's number is its index in the roadbed list plus
        // one.
        const std::size_t first_piece = out.roadbed.size();
        for (std::size_t j = 0; j < n; ++j) {
            RoadbedPiece piece;
            piece.name = fmt::format("R{}", first_piece + j + 1);
            double from = static_cast<double>(j) * L / n_pieces, to = static_cast<double>(j + 1) * L / n_pieces;
            piece.centre = centre_points(*run, from, to, piece.z_from_mm, piece.z_to_mm);
            piece.length_mm = to - from;
            piece.width_mm = run->width_mm;
            piece.outline = geom::offset_polyline(piece.centre, -run->width_mm / 2);
            std::vector<Vec2> other = geom::offset_polyline(piece.centre, run->width_mm / 2);
            // The second side is added in reverse, so the outline goes round the piece; in the
            // same direction it would cross itself.
            piece.outline.insert(piece.outline.end(), other.rbegin(), other.rend());
            piece.extent_mm = extent(piece.centre, piece.outline);
            if (j + 1 < n)
                piece.next = fmt::format("R{}", first_piece + j + 2);
            out.roadbed.push_back(std::move(piece));
        }
        // For a ring, first and last piece land under the same node and get linked below. A ring
        // made of one piece lists its name twice, which the comparison with its own name filters
        // out.
        ends[run->start].push_back(out.roadbed[first_piece].name);
        ends[run->end].push_back(out.roadbed.back().name);

        const double spacing = std::max(interval, L / static_cast<double>(kMaxRunStations));
        const double merge = std::max(c.riser_section_mm, 20.0);
        for (double s : stations(*run, L, n, spacing)) {
            RunSample at = at_distance(*run, s);
            double top = board_top(l, at.pos);
            // From the board up to the underside of the roadbed: track at 120 mm with a roadbed of
            // 10 mm over a board at 0 needs 110 mm.
            double length = at.z - c.roadbed_thickness_mm - top;
            if (c.riser_min_mm > length)
                continue;
            // Risers of earlier runs count too, so runs that meet at a node share one. The tops
            // must agree within 10 mm; where one track passes above another, each keeps its own.
            bool merged = std::any_of(out.risers.begin(), out.risers.end(), [&](const Riser &r) {
                return Vec2::distance(r.pos, at.pos) < merge && std::abs(r.base_mm + r.length_mm - (top + length)) < 10;
            });
            if (merged)
                continue;
            // With L = 2500 and 3 pieces, s = 1000 gives 1.2 and so the second piece. At s = L the
            // result would be 3, one too many, hence the clamp.
            auto index = static_cast<std::size_t>(std::clamp(std::floor(s / L * n_pieces), 0.0, n_pieces - 1));
            out.risers.push_back({"", out.roadbed[first_piece + index].name, at.pos, at.heading_deg, length, top});
        }
    }
    for (const auto &entry : ends) {
        const std::vector<std::string> &names = entry.second;
        if (names.size() < 2)
            continue;
        // Each piece that ends at this node names the others there once, even when two pieces meet
        // at both of their ends.
        for (RoadbedPiece &piece : out.roadbed) {
            if (std::find(names.begin(), names.end(), piece.name) == names.end())
                continue;
            for (const std::string &other : names)
                if (other != piece.name && std::find(piece.with.begin(), piece.with.end(), other) == piece.with.end())
                    piece.with.push_back(other);
        }
    }
    for (std::size_t i = 0; i < out.risers.size(); ++i)
        out.risers[i].name = fmt::format("S{}", i + 1);
    for (TerrainFrame &f : frames::terrain_frames(l))
        out.frames.push_back(frame_record(std::move(f)));
    return out;
}

namespace {

std::string mm(double v) {
    std::string s = fmt::format("{:.0f}", v);
    // A small negative value such as -0.4 is formatted as "-0".
    return s == "-0" ? "0" : s;
}

std::string size3(double a, double b, double c) {
    return mm(a) + " × " + mm(b) + " × " + mm(c);
}

} // namespace

std::vector<CutListRow> cut_list(const Layout &l, const Substructure &s) {
    const Construction c = l.settings.effective_construction();
    std::vector<CutListRow> rows;
    for (const RoadbedPiece &p : s.roadbed) {
        // Gives for example "0 → 45 mm; with R4, R7".
        std::string note = mm(p.z_from_mm) + " → " + mm(p.z_to_mm) + " mm";
        for (std::size_t i = 0; i < p.with.size(); ++i)
            note += (i == 0 ? "; with " : ", ") + p.with[i];
        rows.push_back({"roadbed", p.name, c.roadbed_material,
                        size3(p.extent_mm[0], p.extent_mm[1], c.roadbed_thickness_mm), std::move(note)});
    }
    for (const Riser &r : s.risers)
        rows.push_back({"riser", r.name, c.riser_material, size3(c.riser_section_mm, c.riser_section_mm, r.length_mm),
                        fmt::format("{} under {}", c.metal_profiles ? "profile" : "riser", r.piece)});
    for (const SubstructureFrame &f : s.frames) {
        std::string note = f.note;
        // The separator is only needed after an existing note: "2 cut-out(s)" stands alone
        // otherwise.
        if (f.cut_outs > 0)
            note += (note.empty() ? "" : "; ") + fmt::format("{} cut-out(s)", f.cut_outs);
        rows.push_back({"frame", f.name, c.frame_material,
                        size3(f.hi.x - f.lo.x, f.hi.y - f.lo.y, c.frame_thickness_mm), std::move(note)});
    }
    return rows;
}

namespace {

// Materials and names come from shared files: a cell that a spreadsheet
// would take for a formula is kept as text by a leading apostrophe.
std::string sheet_cell(const std::string &text) {
    // The apostrophe is added before quoting, so it ends up inside the quotes: -5;x becomes
    // "'-5;x".
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
        return csv::cell("'" + text);
    return csv::cell(text);
}

} // namespace

std::string cut_list_csv(const std::vector<CutListRow> &rows) {
    // The column names must keep the order in which the loop writes the fields.
    std::string out = "kind;id;material;size_mm;note\n";
    for (const CutListRow &r : rows)
        out += sheet_cell(r.kind) + ";" + sheet_cell(r.id) + ";" + sheet_cell(r.material) + ";" +
               sheet_cell(r.size_mm) + ";" + sheet_cell(r.note) + "\n";
    return out;
}

} // namespace substructure

namespace csv {

std::string cell(std::string_view text) {
    // Only the separator, quotes and line breaks force quoting, so a comma passes unchanged.
    // Inside quotes each quote is doubled: 5" pipe becomes "5"" pipe".
    if (text.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + "\"";
}

} // namespace csv

} // namespace cv::edit
