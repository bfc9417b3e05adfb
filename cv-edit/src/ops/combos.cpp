/*
 * Saves groups of library track as reusable combinations and places them again elsewhere. Capture
 * picks an anchor end of the selection and stores pieces, flex tracks and heights relative to it;
 * placing applies the inverse transform at a new end or pose and joins the ends that meet. Gaps
 * refer to pieces and flex tracks by their position in the combination, so capture and placement
 * must agree on that order. Combinations are kept as JSON files in a folder of the config
 * directory. The built-in suggestions are assembled in scratch layouts and pass through the same
 * capture as a user's selection.
 */
#include "ops/combos.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "ops/add_piece.hpp"
#include "ops/flex.hpp"
#include "ops/join.hpp"
#include "ops/piece_placement.hpp"
#include "ops/templates.hpp"
#include "ops/transform.hpp"
#include "cv/json/codec.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/sections.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "open_end_index.hpp"
#include "unicode_text.hpp"

namespace cv::edit::combos {

// The folder need not exist: save creates it, and load_all finds nothing in it until then.
std::optional<std::filesystem::path> folder() {
    auto dir = tracklib::config_dir();
    if (!dir)
        return std::nullopt;
    return *dir / "combinations";
}

std::vector<Combination> load_all() {
    std::vector<Combination> out;
    auto dir = folder();
    if (!dir)
        return out;
    std::error_code ec;
    // With the error_code forms a missing folder or a failing step ends the loop instead of
    // throwing, and whatever was read so far is still returned.
    std::filesystem::directory_iterator it(*dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path &p = it->path();
        if (p.extension() != ".json")
            continue;
        auto text = read_file(p, FileLimit{kMaxFileBytes, "a combination file"});
        // A file that cannot be read, is too large or does not parse is passed over, so one bad
        // file does not hide the others.
        if (!text.ok())
            continue;
        auto c = json::from_library_text<Combination>(*text);
        if (!c.ok())
            continue;
        c->file = p.string();
        out.push_back(std::move(*c));
    }
    // Lower-casing happens once per name rather than in each comparison, and the index lets every
    // combination be moved just once. Names that differ only in case keep the directory's order,
    // which is unspecified.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < out.size(); ++i)
        keys.emplace_back(lower_unicode(out[i].name), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Combination> sorted;
    for (const auto &k : keys)
        sorted.push_back(std::move(out[k.second]));
    return sorted;
}

// Each character that is neither letter nor digit becomes one dash, without merging runs: "Yard (2
// tracks)" gives "yard--2-tracks". Slashes and dots become dashes too, so the result is a single
// file name component. A name with nothing usable gives "combination".
std::string slug(std::string_view name) {
    // Lower-cased text is always UTF-8: ill-formed bytes came back as U+FFFD.
    const std::string low = lower_unicode(name);
    std::string s;
    for (std::size_t i = 0; i < low.size();) {
        const utf8::Decoded d = utf8::decode(low, i);
        // At least one byte is consumed, so the loop advances even when decode reports length 0.
        const std::size_t n = std::max<std::size_t>(d.length, 1);
        if (d.length > 0 && uni::is_alnum(d.code_point))
            s.append(low, i, n);
        else
            s += '-';
        i += n;
    }
    auto trim = [](std::string &t) {
        std::size_t a = t.find_first_not_of('-');
        if (a == std::string::npos) {
            t.clear();
            return;
        }
        t = t.substr(a, t.find_last_not_of('-') - a + 1);
    };
    trim(s);
    if (s.size() > kMaxSlugBytes) {
        // The cut moves back to the start of a character so that no UTF-8 sequence is split. It
        // may leave a dash at the end, hence the second trim.
        s.resize(utf8::char_start(s, kMaxSlugBytes));
        trim(s);
    }
    return s.empty() ? "combination" : s;
}

namespace {

// The file's text, and in `non_finite` where the first number that is not
// finite was met (empty when there was none).
std::string file_text_checked(const Combination &c, std::string &non_finite) {
    // The command form writes every key; the file leaves the empty ones out.
    json::Writer w(true);
    w.set_refuse_non_finite(true);
    w.begin_object();
    w.key("format_version");
    w.uint(c.format_version);
    w.key("name");
    w.string(c.name);
    if (!c.description.empty()) {
        w.key("description");
        w.string(c.description);
    }
    w.key("pieces");
    json::write(w, c.pieces);
    if (!c.flex.empty()) {
        w.key("flex");
        json::write(w, c.flex);
    }
    if (!c.gaps.empty()) {
        w.key("gaps");
        json::write(w, c.gaps);
    }
    w.end_object();
    non_finite = w.non_finite_at();
    return w.take() + "\n";
}

} // namespace

// Drops the report of a non-finite number; save is the one that refuses such a combination.
std::string file_text(const Combination &c) {
    std::string non_finite;
    return file_text_checked(c, non_finite);
}

Result<std::filesystem::path> save(const Combination &c) {
    // A number that is not finite would come back as null, which no reader
    // takes: refuse before anything is written.
    std::string non_finite;
    const std::string text = file_text_checked(c, non_finite);
    if (!non_finite.empty())
        return fail("combination " + c.name + ": " + non_finite + " holds a number that is not finite");
    auto dir = folder();
    if (!dir)
        return fail("no config directory");
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec)
        return fail(ec.message());
    const std::string base = slug(c.name);
    // The first try has no number and the second ends in -2: yard.json, yard-2.json, yard-3.json.
    for (std::size_t n = 1;; ++n) {
        std::filesystem::path p = *dir / (n == 1 ? base + ".json" : fmt::format("{}-{}.json", base, n));
        // O_EXCL makes the existence test and the creation one step, so an existing combination is
        // not overwritten even if another process saves under the same name at that moment.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fail(std::strerror(errno));
        std::size_t done = 0;
        int err = 0;
        while (done < text.size()) {
            // write may accept fewer bytes than offered, so the loop goes on from done. An
            // interrupted call is repeated, and a return of 0 counts as an I/O error because
            // retrying it could loop forever.
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                err = w < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        // close can be the first call to report a failed write, so its result counts, but an
        // earlier error is kept as the cause.
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err != 0) {
            // A half-written file would stay in the folder load_all reads. Passing ec keeps remove
            // from throwing, so the write error is the one reported.
            std::filesystem::remove(p, ec);
            return fail(std::strerror(err));
        }
        return p;
    }
}

namespace {

// The turn from a to h, in (−180, 180]: from 350 to 10 the raw difference is −340 and the result
// 20.
double relative_heading(double h, double a) {
    double r = std::fmod(h - a, 360.0);
    if (r <= -180)
        r += 360;
    else if (r > 180)
        r -= 360;
    return r;
}

// Converts layout coordinates to the anchor's, moving first and then turning back by the anchor's
// heading. With the anchor at (100, 50) and heading 90, the point (100, 80) becomes (30, 0), which
// is 30 straight ahead. Placement::point is the inverse, and the two must change together.
struct Frame {
    Anchor anchor;
    Vec2 point(double x, double y) const {
        const double t = -anchor.heading * 0.017453292519943295;
        const double s = std::sin(t), c = std::cos(t);
        const double dx = x - anchor.x, dy = y - anchor.y;
        return {dx * c - dy * s, dx * s + dy * c};
    }
    double heading(double h) const { return relative_heading(h, anchor.heading); }
    double z(double v) const { return v - anchor.z; }
};

// An unknown node gives 0 here and the origin in node_xy, not an error.
double node_z(const Layout &l, const std::string &id) {
    const Node *n = node_by_id(l, id);
    return n ? n->pos.z : 0;
}

Vec2 node_xy(const Layout &l, const std::string &id) {
    const Node *n = node_by_id(l, id);
    return n ? Vec2{n->pos.x, n->pos.y} : Vec2{};
}

} // namespace

// The returned anchor tells where the combination's origin lies in l. Its heading points from the
// anchor node into the selection.
Result<std::pair<Combination, Anchor>> from_selection_anchored(const Layout &l, const tracklib::Library &lib,
                                                               const std::vector<std::string> &systems,
                                                               const std::set<std::string> &selection,
                                                               std::string_view name) {
    const std::set<std::string> sel = transform::expand_to_pieces(l, selection);
    std::set<std::string> flex_ids;
    // Grouping by plan and index brings all edges of one piece together, such as the legs of a
    // turnout. The map's key order also becomes the order of c.pieces.
    std::map<std::pair<std::string, std::size_t>, std::vector<const Edge *>> pieces;
    std::set<std::string> inner, outer;
    std::vector<const Edge *> selected;
    for (const Edge &e : l.edges) {
        if (!sel.contains(e.id)) {
            // Nodes of unselected edges: one that is also in inner is where the selection meets
            // the rest of the layout.
            outer.insert(e.a);
            outer.insert(e.b);
            continue;
        }
        selected.push_back(&e);
        inner.insert(e.a);
        inner.insert(e.b);
        // Flex is tested first, so a flex edge is not also counted as a piece. An edge that is
        // neither still contributes its nodes but is not saved.
        if (auto f = flex_id(e))
            flex_ids.insert(*f);
        else if (auto p = plan_piece(e))
            pieces[{p->plan, p->index}].push_back(&e);
    }
    if (pieces.empty() && flex_ids.empty())
        return fail("select library pieces to save as a combination");

    // Joints with the rest of the layout come first as anchors. Only without any are the layout's
    // open ends used, and a selection with neither, such as a separate closed loop, is refused.
    std::vector<std::string> candidates;
    for (const std::string &n : inner)
        if (outer.contains(n))
            candidates.push_back(n);
    if (candidates.empty()) {
        std::vector<std::string> open = open_end_nodes(l);
        std::set<std::string> open_set(open.begin(), open.end());
        for (const std::string &n : inner)
            if (open_set.contains(n))
                candidates.push_back(n);
    }
    if (candidates.empty())
        return fail("the selection has no end to attach it by");
    // Smallest x, then smallest y, then the id, so the same selection gives the same anchor
    // whatever the order of its edges.
    const std::string anchor_node = *std::min_element(candidates.begin(), candidates.end(),
                                                      [&](const std::string &a, const std::string &b) {
                                                          Vec2 pa = node_xy(l, a), pb = node_xy(l, b);
                                                          if (pa.x != pb.x)
                                                              return pa.x < pb.x;
                                                          if (pa.y != pb.y)
                                                              return pa.y < pb.y;
                                                          return a < b;
                                                      });
    Frame f;
    const Vec2 at = node_xy(l, anchor_node);
    f.anchor = {at.x, at.y, 0, node_z(l, anchor_node)};
    // The heading, 0 until now, comes from the first selected edge that touches the anchor. One
    // exists because the candidates are nodes of selected edges.
    for (const Edge *e : selected) {
        if (e->a == anchor_node) {
            f.anchor.heading = pose_at(e->geometry, 0).heading;
            break;
        }
        if (e->b == anchor_node) {
            f.anchor.heading = pose_at(e->geometry, length(e->geometry)).heading + 180;
            break;
        }
    }

    Combination c;
    c.format_version = 1;
    c.name = std::string(trim_unicode(name));
    for (const auto &[key, edges] : pieces) {
        const std::string part_no(trim_unicode(edges.front()->source.part_no));
        // The system is looked for in three places: the record of an added piece, then the given
        // systems in order, then the whole library. The record goes first because several systems
        // may share a part number.
        std::optional<std::string> system;
        if (key.second >= kAddedPieceIndexBase) {
            // The index of an added piece encodes its id: the base plus 3 stands for "p3".
            const std::string id = fmt::format("p{}", key.second - kAddedPieceIndexBase);
            for (const AddedPiece &a : l.plan_edits.added)
                if (a.id == id) {
                    system = a.system;
                    break;
                }
        }
        if (!system)
            for (const std::string &s : systems)
                if (add_piece::library_piece(lib, s, part_no)) {
                    system = s;
                    break;
                }
        if (!system)
            if (auto found = lib.find_part(std::nullopt, part_no); found && found->system)
                system = found->system->system;
        if (!system)
            return fail(fmt::format("{} is not in the track library", part_no));

        auto def = add_piece::library_piece(lib, *system, part_no);
        auto again = [&] { return fail(fmt::format("cannot place {} again", part_no)); };
        if (!def)
            return again();
        // The pose is stored for the first connecting point of the definition. place_combination
        // hands it to add_piece without naming a port, so both sides must mean the same point.
        auto j = std::find_if(def->points.begin(), def->points.end(), [](const tracklib::PointDef &p) { return p.connect; });
        if (j == def->points.end())
            return again();
        const auto point = static_cast<std::size_t>(j - def->points.begin());
        auto road = std::find_if(def->roads.begin(), def->roads.end(),
                                 [&](const tracklib::Road &r) { return r.a == point || r.b == point; });
        if (road == def->roads.end())
            return again();
        const Edge *edge = edges.front();
        // With several roads the edge has to be the one for the road found above, matched by leg
        // name, or the pose would belong to another leg. With a single road any edge of the piece
        // will do.
        if (def->roads.size() > 1) {
            auto it = std::find_if(edges.begin(), edges.end(),
                                   [&](const Edge *e) { return e->source.leg && *e->source.leg == road->name; });
            if (it == edges.end())
                return again();
            edge = *it;
        }
        Pose ref;
        double z = 0;
        // Relies on the edge running the same way as the road, from a to b. The half turn at b
        // makes the heading point into the piece in both cases.
        if (road->a == point) {
            ref = pose_at(edge->geometry, 0);
            z = node_z(l, edge->a);
        } else {
            ref = pose_at(edge->geometry, length(edge->geometry));
            ref.heading += 180;
            z = node_z(l, edge->b);
        }
        const Vec2 rel = f.point(ref.pos.x, ref.pos.y);
        // Read before the push, so it is the position this piece is about to take; its gaps refer
        // to it.
        const std::size_t index = c.pieces.size();
        c.pieces.push_back({*system, part_no, rel.x, rel.y, f.heading(ref.heading), f.z(z)});
        // Edge ids are made anew on placement, so a gap is stored by piece index and leg instead
        // of by edge id.
        for (const Gap &g : l.gaps)
            for (const Edge *e : edges)
                if (g.edge == e->id) {
                    c.gaps.push_back({index, e->source.leg, std::nullopt, 0, g.offset_mm, g.rail});
                    break;
                }
    }

    // Collected apart and appended at the end, so gaps of pieces come before gaps of flex tracks.
    std::vector<ComboGap> flex_gaps;
    for (const std::string &id : flex_ids) {
        auto edit = std::find_if(l.plan_edits.flex.begin(), l.plan_edits.flex.end(),
                                 [&](const FlexEdit &e) { return e.id == id; });
        // A flex track without its edit record, or without a pose at both ends, is left out
        // without failing the capture.
        if (edit == l.plan_edits.flex.end())
            continue;
        auto start = edit->start_pose(l);
        auto end = edit->end_pose(l);
        if (!start || !end)
            continue;
        ComboFlex cf;
        // The shape is copied whole and then detached from this layout. from is left as it was,
        // because place_combination sets it in either case.
        cf.shape = *edit;
        cf.shape.free_start.reset();
        cf.shape.free_end.reset();
        cf.shape.to.reset();
        for (FlexPin &p : cf.shape.pins) {
            Vec2 r = f.point(p.x, p.y);
            p.x = r.x;
            p.y = r.y;
            p.heading = f.heading(p.heading);
        }
        Vec2 s = f.point(start->x, start->y), e = f.point(end->x, end->y);
        cf.start = {s.x, s.y, f.heading(start->heading)};
        // The end is stored turned by 180 and not wrapped, so it lies in (0, 360].
        // place_combination adds another half turn when it looks for a matching open end.
        cf.end = {e.x, e.y, f.heading(end->heading) + 180};
        cf.z_start = f.z(start->z);
        cf.z_end = f.z(end->z);
        // Counts only the flex tracks saved so far, so skipped ones leave no hole in the
        // numbering.
        const std::size_t index = c.flex.size();
        c.flex.push_back(std::move(cf));
        std::vector<std::string> edges = flex_edges(l, id);
        for (const Gap &g : l.gaps) {
            auto pos = std::find(edges.begin(), edges.end(), g.edge);
            // The gap keeps the edge's position in the flex track's edge list: one on the third
            // edge is stored as 2. This needs flex_edges to list the edges in the same order after
            // placement.
            if (pos != edges.end())
                flex_gaps.push_back({std::nullopt, std::nullopt, index, static_cast<std::uint64_t>(pos - edges.begin()),
                                     g.offset_mm, g.rail});
        }
    }
    c.gaps.insert(c.gaps.end(), flex_gaps.begin(), flex_gaps.end());
    return std::pair{std::move(c), f.anchor};
}

Result<Combination> from_selection(const Layout &l, const tracklib::Library &lib,
                                   const std::vector<std::string> &systems, const std::set<std::string> &selection,
                                   std::string_view name) {
    CV_ASSIGN_OR_RETURN(auto both, from_selection_anchored(l, lib, systems, selection, name));
    return std::move(both.first);
}

namespace {

// The angle between two headings, 0 to 180, across the wrap as well: 359 and 1 differ by 2.
double heading_diff(double a, double b) {
    return std::abs(relative_heading(a, b));
}

// The piece placed freely at the origin, or at `end` by `port`; its edges.
std::optional<std::vector<std::string>> place(Layout &l, const tracklib::Library &lib, std::string_view system,
                                              std::string_view part_no, const std::optional<EdgeEnd> &end,
                                              std::size_t port) {
    AddedPiece p;
    p.id = next_piece_id(l);
    p.system = std::string(system);
    p.part_no = std::string(part_no);
    p.port = port;
    if (end)
        p.at = *end;
    else {
        p.pose = Pose{{0, 0}, 0};
        p.z = 0;
    }
    auto edges = add_piece::add_piece(l, lib, p);
    if (!edges.ok())
        return std::nullopt;
    return std::move(*edges);
}

std::vector<OpenEndPose> ends_of(const Layout &l, const std::vector<std::string> &edges) {
    return open_end_poses(l, open_end_nodes(l), edges);
}

// The first piece of a suggestion is placed at heading 0, so this accepts ends running parallel to
// it and forward, and refuses those facing back at 180.
bool points_along_x(const OpenEndPose &e) {
    return heading_diff(e.pose.heading, 0) < 0.5;
}

// An unknown part has 0 points, so the port search in crossover makes no attempt at all.
std::size_t connection_points(const tracklib::Library &lib, std::string_view system, std::string_view part_no) {
    auto def = add_piece::library_piece(lib, system, part_no);
    if (!def)
        return 0;
    return static_cast<std::size_t>(
        std::count_if(def->points.begin(), def->points.end(), [](const tracklib::PointDef &p) { return p.connect; }));
}

// Everything in the scratch layout is selected, so there is no joint with other track and the
// anchor becomes the open end with the smallest x.
std::optional<Combination> capture(const Layout &l, const tracklib::Library &lib, std::string_view system,
                                   std::string name, BuiltInCombo kind) {
    std::set<std::string> all;
    for (const Edge &e : l.edges)
        all.insert(e.id);
    auto c = from_selection_anchored(l, lib, {std::string(system)}, all, name);
    if (!c.ok())
        return std::nullopt;
    c->first.built_in = kind;
    return std::move(c->first);
}

// Attaches a second turnout of the same part to the continuation end of the first. Each port is
// tried on a copy, because a failed attempt must leave no track in l; the first port that fits is
// then placed for real.
std::optional<Combination> crossover(const tracklib::Library &lib, std::string_view system,
                                     const templates::TurnoutInfo &t1) {
    Layout l;
    auto first = place(l, lib, system, t1.part_no, std::nullopt, 0);
    if (!first)
        return std::nullopt;
    auto d = continuation_end(l, *first);
    if (!d)
        return std::nullopt;
    std::optional<std::size_t> port;
    for (std::size_t p = 0; p < connection_points(lib, system, t1.part_no) && !port; ++p) {
        Layout trial = l;
        auto edges = place(trial, lib, system, t1.part_no, d->end, p);
        if (!edges)
            continue;
        auto ends = ends_of(trial, *edges);
        // One port of the new turnout is joined, so two must remain open. One of them has to run
        // forward, parallel to the first turnout, and x > 1 rules out an end at or behind the
        // origin.
        if (ends.size() == 2 && std::any_of(ends.begin(), ends.end(), [](const OpenEndPose &e) {
                return points_along_x(e) && e.pose.x > 1;
            }))
            port = p;
    }
    if (!port || !place(l, lib, system, t1.part_no, d->end, *port))
        return std::nullopt;
    return capture(l, lib, system, fmt::format("Crossover {}", t1.part_no), BuiltInCombo::crossover);
}

// Starts with the right-hand turnout, adds three left-hand ones of the same angle along its
// continuation, and ends with a curve that turns the track parallel again. If a part is missing or
// does not fit, there is no ladder at all rather than a shorter one.
std::optional<Combination> ladder(const tracklib::Library &lib, std::string_view system,
                                  const templates::TurnoutInfo &t1) {
    std::optional<templates::TurnoutInfo> t2;
    for (const templates::TurnoutInfo &t : templates::turnouts(lib, system))
        if (!t.right && std::abs(t.angle_deg - t1.angle_deg) < 0.1) {
            t2 = t;
            break;
        }
    std::optional<templates::CurveInfo> curve;
    // The curve must sweep the turnout's angle to within 0.1°: after a 15° turnout, only a 15°
    // curve brings the heading back to 0.
    for (const templates::CurveInfo &c : templates::curves(lib, system))
        if (std::abs(c.sweep_deg - t1.angle_deg) < 0.1) {
            curve = c;
            break;
        }
    if (!t2 || !curve)
        return std::nullopt;
    Layout l;
    auto first = place(l, lib, system, t1.part_no, std::nullopt, 0);
    if (!first)
        return std::nullopt;
    auto d = continuation_end(l, *first);
    if (!d)
        return std::nullopt;
    // The heading of the ladder track. Each further turnout is continued by the end that keeps it
    // within 0.5°, so the other leg stays open as a yard track.
    const double r = relative_heading(d->pose.heading, 0);
    EdgeEnd current = d->end;
    for (int i = 0; i < 3; ++i) {
        auto edges = place(l, lib, system, t2->part_no, current, 0);
        if (!edges)
            return std::nullopt;
        auto ends = ends_of(l, *edges);
        auto next = std::find_if(ends.begin(), ends.end(),
                                 [&](const OpenEndPose &e) { return heading_diff(e.pose.heading, r) < 0.5; });
        if (next == ends.end())
            return std::nullopt;
        current = next->end;
    }
    std::optional<std::size_t> port;
    // Joining a curve by its other end makes it bend the other way, so both are tried and the one
    // ending parallel to the x axis is kept.
    for (std::size_t p = 0; p < 2 && !port; ++p) {
        Layout trial = l;
        auto edges = place(trial, lib, system, curve->part_no, current, p);
        if (!edges)
            continue;
        auto ends = ends_of(trial, *edges);
        if (std::any_of(ends.begin(), ends.end(), points_along_x))
            port = p;
    }
    if (!port || !place(l, lib, system, curve->part_no, current, *port))
        return std::nullopt;
    return capture(l, lib, system, fmt::format("Turnout ladder 4 × {}", t1.part_no), BuiltInCombo::ladder);
}

} // namespace

// The first right-hand turnout of the system is the basis for both suggestions; without one the
// list is empty. Each suggestion may be absent without affecting the other.
std::vector<Combination> suggestions(const tracklib::Library &lib, std::string_view system) {
    std::vector<Combination> out;
    std::optional<templates::TurnoutInfo> t1;
    for (const templates::TurnoutInfo &t : templates::turnouts(lib, system))
        if (t.right) {
            t1 = t;
            break;
        }
    if (!t1)
        return out;
    if (auto c = crossover(lib, system, *t1))
        out.push_back(std::move(*c));
    if (auto c = ladder(lib, system, *t1))
        out.push_back(std::move(*c));
    return out;
}

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Turns by h and then moves to (x, y), undoing Frame::point: with (100, 50) and heading 90, the
// stored (30, 0) returns to (100, 80).
struct Placement {
    double x = 0, y = 0, h = 0, z0 = 0;
    std::string layer;
    Vec2 point(double px, double py) const {
        const double s = std::sin(h * kDegToRad), c = std::cos(h * kDegToRad);
        return {px * c - py * s + x, px * s + py * c + y};
    }
};

// The open ends of the layout as they are now, in open-end order.
std::vector<std::pair<EdgeEnd, EndPose>> open_ends_now(const Layout &l) {
    std::vector<std::pair<EdgeEnd, EndPose>> out;
    const std::vector<std::string> nodes = open_end_nodes(l);
    const edit::detail::OpenEndIndex index(l, nodes);
    for (const std::string &node : nodes)
        if (auto end = index.open_end_at(node))
            if (auto pose = index.end_pose(*end))
                out.emplace_back(*end, *pose);
    return out;
}

// Takes the first end, in open-end order, within 0.1 mm and 0.5° of the place asked for.
std::optional<EdgeEnd> end_near(const std::vector<std::pair<EdgeEnd, EndPose>> &ends, Vec2 p, double heading) {
    for (const auto &e : ends)
        if (Vec2::distance({e.second.x, e.second.y}, p) < 0.1 && heading_diff(e.second.heading, heading) < 0.5)
            return e.first;
    return std::nullopt;
}

// The height is held both at the node and at the ends of the edges that meet there, so all of them
// are set together.
void set_node_height(Layout &l, const std::string &id, double z) {
    if (Node *n = node_by_id(l, id))
        n->pos.z = z;
    for (Edge &e : l.edges) {
        if (e.a == id)
            e.height_a = z;
        if (e.b == id)
            e.height_b = z;
    }
}

} // namespace

// An end takes precedence over a pose, and z counts only with a pose. The size limits are checked
// before the layout is touched; a later failure returns at once and does not take back pieces
// already placed. The returned ids list the pieces' edges first, then those of the flex tracks.
Result<std::vector<std::string>> place_combination(Layout &l, const tracklib::Library &lib, const Combination &c,
                                                   const std::optional<EdgeEnd> &at, const std::optional<Pose> &pose,
                                                   double z) {
    if (c.pieces.size() > kMaxPieces)
        return fail(fmt::format("combination {} has {} pieces, at most {}", c.name, c.pieces.size(), kMaxPieces));
    if (c.flex.size() > kMaxFlex)
        return fail(fmt::format("combination {} has {} flex tracks, at most {}", c.name, c.flex.size(), kMaxFlex));
    if (c.gaps.size() > kMaxGaps)
        return fail(fmt::format("combination {} has {} gaps, at most {}", c.name, c.gaps.size(), kMaxGaps));
    Placement a;
    if (at) {
        auto p = end_pose(l, *at);
        if (!p)
            return fail(fmt::format("no end {}.{} (no such edge, or that end is not open)", at->edge,
                                    json::name(at->end)));
        a = {p->x, p->y, p->heading, p->z, {}};
        if (const Edge *e = edge_by_id(l, at->edge))
            a.layer = e->layer;
    } else if (pose) {
        a = {pose->pos.x, pose->pos.y, pose->heading, z, {}};
    } else {
        return fail("a combination needs an end or a place");
    }

    std::vector<std::string> result;
    // Entry i belongs to piece or flex track i of the combination, which the gaps rely on. No item
    // may be skipped without adding an entry.
    std::vector<std::vector<std::string>> piece_edges, flex_edge_ids;
    for (const ComboPiece &cp : c.pieces) {
        AddedPiece p;
        p.id = next_piece_id(l);
        p.system = cp.system;
        p.part_no = cp.part_no;
        p.pose = Pose{a.point(cp.x, cp.y), cp.heading + a.h};
        p.z = cp.z + a.z0;
        p.layer = a.layer;
        CV_ASSIGN_OR_RETURN(std::vector<std::string> edges, add_piece::add_piece(l, lib, p));
        const std::set<std::string> own(edges.begin(), edges.end());
        for (;;) {
            // The pairs are computed again after every join, because a join changes which ends are
            // open. Only ends that practically coincide, within 0.1 mm and 0.5°, are joined.
            auto pairs = join::close_end_pairs(l, own, 0.1);
            auto pick = std::find_if(pairs.begin(), pairs.end(), [](const command::EndPair &e) {
                return e.distance_mm <= 0.1 && e.angle_deg <= 0.5;
            });
            if (pick == pairs.end())
                break;
            // A refused join leaves the ends apart but does not fail the placement. The loop must
            // stop here, since the same pair would be picked again.
            if (!join::join_ends(l, lib, pick->other, pick->piece_end).ok())
                break;
        }
        result.insert(result.end(), edges.begin(), edges.end());
        piece_edges.push_back(std::move(edges));
    }

    for (const ComboFlex &cf : c.flex) {
        // Taken anew for each flex track, because the one before may have used up open ends or
        // added some.
        const auto ends = open_ends_now(l);
        FlexEdit edit = cf.shape;
        edit.id = next_flex_id(l);
        edit.free_start.reset();
        edit.free_end.reset();
        edit.to.reset();
        for (FlexPin &pin : edit.pins) {
            Vec2 q = a.point(pin.x, pin.y);
            pin.x = q.x;
            pin.y = q.y;
            pin.heading += a.h;
        }
        const Vec2 s = a.point(cf.start[0], cf.start[1]);
        const double hs = cf.start[2] + a.h;
        // With an open end at the right place the flex track attaches to it. Otherwise it gets a
        // free start, and from refers to its own start node.
        const std::optional<EdgeEnd> from = end_near(ends, s, hs);
        if (from) {
            edit.from = *from;
        } else {
            edit.free_start = FreeEnd{s.x, s.y, hs};
            edit.from = EdgeEnd{edit.start_node_id(), End::A};
        }
        const Vec2 e = a.point(cf.end[0], cf.end[1]);
        const double he = cf.end[2] + a.h;
        // Undoes the half turn from the capture: an end heading of 30 was stored as 210 and is
        // looked up as 390, which heading_diff treats as 30.
        const std::optional<EdgeEnd> to = end_near(ends, e, he + 180);
        if (to)
            edit.to = *to;
        else
            edit.free_end = FreeEnd{e.x, e.y, he};
        CV_TRY(flex::checked_shape(l, edit));
        // Only free ends get the stored height; an attached end keeps the height of the track it
        // joins. This follows checked_shape because the nodes are looked up by id in the layout.
        if (!from)
            set_node_height(l, edit.start_node_id(), cf.z_start + a.z0);
        if (!to)
            set_node_height(l, edit.end_node_id(), cf.z_end + a.z0);
        std::vector<std::string> edges = flex_edges(l, edit.id);
        result.insert(result.end(), edges.begin(), edges.end());
        flex_edge_ids.push_back(std::move(edges));
    }

    for (const ComboGap &g : c.gaps) {
        std::optional<std::string> edge;
        if (g.piece) {
            // The indices may come from a file, so one that points at nothing skips its gap
            // instead of reading past the list.
            if (*g.piece >= piece_edges.size() || piece_edges[*g.piece].empty())
                continue;
            const auto &edges = piece_edges[*g.piece];
            for (const std::string &id : edges) {
                const Edge *x = edge_by_id(l, id);
                // Two absent legs compare equal, so the gap of a piece without legs finds its edge
                // here too. If no leg matches, the piece's first edge takes the gap.
                if (x && x->source.leg == g.leg) {
                    edge = id;
                    break;
                }
            }
            if (!edge)
                edge = edges.front();
        } else if (g.flex) {
            if (*g.flex >= flex_edge_ids.size() || g.edge >= flex_edge_ids[*g.flex].size())
                continue;
            edge = flex_edge_ids[*g.flex][g.edge];
        } else {
            continue;
        }
        add_gap(l, *edge, g.offset_mm, g.rail);
    }
    return result;
}

} // namespace cv::edit::combos
