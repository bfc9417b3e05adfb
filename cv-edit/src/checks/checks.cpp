// The thirteen layout checks and their registry.

#include "cv/edit/extensions.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/unicode_case.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/grade_check.hpp"
#include "checks/board_overlap.hpp"
#include "checks/car_check.hpp"
#include "checks/flex_radius.hpp"
#include "checks/play.hpp"
#include "cv/edit/modules.hpp"
#include "ops/templates.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/check.hpp"
#include "cv/layout/decoder_addresses.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/reach.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/terrain_issues.hpp"
#include "cv/tracklib/kits.hpp"
#include "catenary_cache.hpp"
#include "checks/grade_keeper.hpp"
#include "checks/grade_parts.hpp"
#include "checks/over_track.hpp"
#include "checks/track_shape.hpp"
#include "edge_lookup.hpp"
#include "polygon.hpp"

namespace cv::edit {

namespace checks {

namespace {

// Turnouts by id, the first of equal ids.
class TurnoutLookup {
public:
    explicit TurnoutLookup(const Layout &l) {
        for (const Turnout &t : l.turnouts)
            first_.try_emplace(t.id, &t);
    }
    const Turnout *find(std::string_view id) const {
        auto it = first_.find(id);
        return it == first_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const Turnout *> first_;
};

struct Locator {
    explicit Locator(const Layout &l) : layout(l), edges(l), nodes(l), turnouts(l) {}
    const Layout &layout;
    EdgeLookup edges;
    NodeLookup nodes;
    TurnoutLookup turnouts;

    std::optional<Vec3> position(std::string_view id) const;
};

std::optional<Vec3> Locator::position(std::string_view id) const {
    const Layout &l = layout;
    if (const Edge *e = edges.find(id))
        return e->point_3d_at(e->length_mm * 0.5);
    if (const Turnout *t = turnouts.find(id)) {
        if (const Node *n = nodes.find(t->node))
            return n->pos;
        return std::nullopt;
    }
    if (const Node *n = nodes.find(id))
        return n->pos;
    if (const Section *s = section_by_id(l, id)) {
        if (s->intervals.empty())
            return std::nullopt;
        const Interval &i = s->intervals.front();
        if (const Edge *e = edges.find(i.edge))
            return e->point_3d_at((i.from_mm + i.to_mm) * 0.5);
        return std::nullopt;
    }
    for (const Signal &s : l.signals)
        if (s.id == id) {
            if (const Edge *e = edges.find(s.edge))
                return e->point_3d_at(s.offset_mm);
            return std::nullopt;
        }
    if (const PointSensor *p = point_sensor_by_id(l, id)) {
        if (const Edge *e = edges.find(p->edge))
            return e->point_3d_at(p->offset_mm);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<Vec3> object_position(const Layout &l, std::string_view id) { return Locator(l).position(id); }

std::vector<Issue> open_end_issues(const Layout &l) {
    std::vector<Issue> out;
    NodeLookup nodes(l);
    for (const std::string &id : open_end_nodes(l)) {
        const Node *n = nodes.find(id);
        if (!n)
            continue;
        Issue i = Issue::make(Severity::hint, id, "open end").with_check("open_ends").with_key("issue-open-end", {});
        i.at = n->pos;
        out.push_back(std::move(i));
    }
    return out;
}

} // namespace checks

namespace {


// A finding of the track graph as the check words it: the open track
// ends are the open ends check's, and those about the control go to the
// mapping group. False drops it.
bool finish_graph_issue(Issue &i) {
    static constexpr std::string_view kMappingWords[]{"port",   "address", "section",         "block",
                                                      "sensor", "colour",  "default position"};
    if (i.message.starts_with("open track end"))
        return false;
    std::string m = lower_unicode(i.message);
    for (std::string_view w : kMappingWords)
        if (m.find(w) != std::string::npos) {
            i.check = "mapping";
            break;
        }
    return true;
}

// The parts of the track graph's findings `wanted` made anew, before they
// are placed, as the check words them: they come from the shape of the
// track and the control records alone, the places from the heights too.
void graph_parts(const Layout &l, unsigned wanted, check::LayoutFindings &into) {
    check::check_parts(l, wanted, into);
    for (std::size_t p = 0; p < std::size(into.parts); ++p) {
        if (!(wanted & (1u << p)))
            continue;
        check::PartFindings &f = into.parts[p];
        for (std::vector<Issue> *list : {&f.main, &f.keyed, &f.later})
            std::erase_if(*list, [](Issue &i) { return !finish_graph_issue(i); });
    }
}

std::vector<Issue> graph_issues(const Layout &l, const tracklib::Library &, const std::vector<Issue> &findings) {
    std::vector<Issue> out = findings;
    std::optional<edit::checks::Locator> locate;
    for (Issue &i : out)
        if (!i.at) {
            if (!locate)
                locate.emplace(l);
            i.at = locate->position(i.object);
        }
    return out;
}

// An edge as the graph check reads it: its ends, its length (sections and
// sensors are measured against it) and its piece (the open end's finding
// names it, a turnout's piece is found by it).
struct GraphEdge {
    std::string id, a, b;
    double length_mm = 0;
    PieceRef source;

    bool same_as(const Edge &e) const {
        return length_mm == e.length_mm && a == e.a && b == e.b && id == e.id && source == e.source;
    }
    // Assigned member by member: the texts keep their buffers.
    void take(const Edge &e) {
        id = e.id;
        a = e.a;
        b = e.b;
        length_mm = e.length_mm;
        source = e.source;
    }
};

// Whether a turnout's first leg, which the decoder part reads, is one of
// `edges`: a few edges, so the records are read rather than indexed.
bool legs_name(const Layout &l, const std::vector<std::string> &edges) {
    return std::any_of(l.turnouts.begin(), l.turnouts.end(), [&](const Turnout &t) {
        return !t.legs.empty() && std::find(edges.begin(), edges.end(), t.legs[0].end.edge) != edges.end();
    });
}

// The track graph's findings kept part by part (`check::FindingsPart`),
// each with what it read. The track part follows the nodes and edges an
// edit changed (`check::TrackFindings`), the sections' part the sections
// that changed and those naming an edge that did (`check::SectionFindings`);
// the turnouts part stands while the turnouts and the plan's wiring do,
// the decoder part while the decoder addresses and turnouts do and no
// turnout's first leg came, went or changed. The ids' part reads every
// record and is made on each change. A number that is not a number never
// compares equal, so a plan with one is checked anew each time, as a fresh
// run would.
class GraphKeeper {
public:
    // The findings of `check::check_layout(l)` as the check words them.
    std::shared_ptr<const std::vector<Issue>> findings(const Layout &l) {
        using check::FindingsPart;
        using check::part_bit;
        const Spliced edges = splice_edges(l);
        const bool same_turnouts = turnouts_ == l.turnouts;
        const bool same_tables = tables_ == l.tables;
        const bool wired = check::wired(l);
        std::vector<DecoderUse> uses = decoder_uses(l);
        unsigned wanted = made_ ? 0 : check::kAllParts;
        // Past a few changed edges the records are not read for them: all
        // that name edges are made anew.
        const bool many = !made_ || edges.changed.size() > 64;
        const bool track_changed =
            track_.update(l, made_ && same_turnouts && same_tables && track_ends_ == l.track_ends,
                          parts_.parts[static_cast<std::size_t>(FindingsPart::track)]);
        const bool sections_changed = sections_.update(l, many ? nullptr : &edges.changed,
                                                       parts_.parts[static_cast<std::size_t>(FindingsPart::sections)]);
        wanted &= ~(part_bit(FindingsPart::track) | part_bit(FindingsPart::sections));
        if (!(same_turnouts && wired == wired_))
            wanted |= part_bit(FindingsPart::turnouts);
        if (!(same_turnouts && uses == uses_ && !(many || (!edges.changed.empty() && legs_name(l, edges.changed)))))
            wanted |= part_bit(FindingsPart::decoder);
        if (!wanted && !track_changed && !sections_changed && joined_)
            return joined_;
        wanted |= part_bit(FindingsPart::long_ids);
        if (!same_turnouts)
            turnouts_ = l.turnouts;
        if (!same_tables)
            tables_ = l.tables;
        if (track_ends_ != l.track_ends)
            track_ends_ = l.track_ends;
        wired_ = wired;
        uses_ = std::move(uses);
        graph_parts(l, wanted, parts_);
        made_ = true;
        joined_ = std::make_shared<const std::vector<Issue>>(check::join_parts(parts_));
        return joined_;
    }

private:
    // The edges kept brought to `l`'s: those between the runs both lists
    // share at the front and at the back are taken over, the rest moved.
    struct Spliced {
        bool same = false;
        std::vector<std::string> changed; // the ids of the edges that went or came, at most 65
    };
    Spliced splice_edges(const Layout &l) {
        Spliced out;
        const std::size_t n_old = edges_.size(), n_new = l.edges.size(), least = std::min(n_old, n_new);
        std::size_t front = 0;
        while (front < least && edges_[front].same_as(l.edges[front]))
            ++front;
        std::size_t back = 0;
        while (back < least - front && edges_[n_old - 1 - back].same_as(l.edges[n_new - 1 - back]))
            ++back;
        out.same = n_old == n_new && front == n_old;
        if (out.same)
            return out;
        // Those past 65 are not read (`findings` takes that many for all).
        for (std::size_t i = front; i < n_old - back && out.changed.size() <= 64; ++i)
            out.changed.push_back(edges_[i].id);
        for (std::size_t i = front; i < n_new - back && out.changed.size() <= 64; ++i)
            out.changed.push_back(l.edges[i].id);
        const auto at = [&](std::size_t i) { return edges_.begin() + static_cast<std::ptrdiff_t>(i); };
        if (n_new < n_old)
            edges_.erase(at(front), at(front + n_old - n_new));
        else
            edges_.insert(at(front), n_new - n_old, GraphEdge{});
        for (std::size_t i = front; i < n_new - back; ++i)
            edges_[i].take(l.edges[i]);
        return out;
    }

    bool made_ = false;
    std::vector<GraphEdge> edges_;
    std::vector<Turnout> turnouts_;
    std::vector<TrackEnd> track_ends_;
    std::vector<Table> tables_;
    bool wired_ = false;
    std::vector<DecoderUse> uses_;
    check::TrackFindings track_{finish_graph_issue};
    check::SectionFindings sections_{finish_graph_issue};
    check::LayoutFindings parts_;
    std::shared_ptr<const std::vector<Issue>> joined_;
};

// The track graph's findings kept with what they were made from; their
// places, which the track's position gives, are worked out on each run.
class GraphCheck final : public Check {
public:
    std::string_view id() const override { return "graph"; }
    std::string_view title() const override { return "Track graph"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const override {
        std::shared_ptr<const std::vector<Issue>> found;
        {
            const std::lock_guard hold(mutex_);
            found = keeper_.findings(l);
        }
        return graph_issues(l, lib, *found);
    }

private:
    mutable std::mutex mutex_;
    mutable GraphKeeper keeper_;
};

std::vector<Issue> reach_issues(const Layout &l) {
    std::vector<OutOfReach> found = unreachable_hidden_track(l);
    if (found.empty())
        return {};
    std::vector<Vec2> hatches = access_points(l);
    std::vector<Issue> out;
    for (const OutOfReach &f : found) {
        Vec2 h = f.pos;
        double best = std::numeric_limits<double>::infinity();
        for (Vec2 c : hatches) {
            double d = Vec2::distance(c, f.pos);
            if (d < best) {
                best = d;
                h = c;
            }
        }
        Issue i = Issue::make(Severity::warning, f.edge,
                              fmt::format("hidden track {:.0f} mm from where a hand reaches in (at most {:.0f}); a "
                                          "hatch at {:.0f}, {:.0f} would reach it",
                                          f.distance_mm, reach::kLimitMm, h.x, h.y))
                      .with_check("reach")
                      .with_key("issue-reach", {{"mm", IssueNum{f.distance_mm, 0}},
                                                {"max", IssueNum{reach::kLimitMm, 0}},
                                                {"x", IssueNum{h.x, 0}},
                                                {"y", IssueNum{h.y, 0}}});
        i.at = Vec3{f.pos.x, f.pos.y, 0};
        out.push_back(std::move(i));
    }
    return out;
}

// A building that stands on the track, as a kit placed in the middle of the
// view landed on a passing loop: its outline holds a point of the track's
// centre line at the building's level. Kits made to stand on or over the
// track (bridges, ramps, piers, buffer stops, rail vehicles) and track in
// tunnels are not looked at; a building lifted above the track by the
// plan's clearance stands over it.
std::vector<Issue> building_issues(const Layout &l) {
    if (l.buildings.empty() || l.edges.empty())
        return {};
    const Limits lim = l.settings.limits();
    const double step = 10 * 87.0 / std::max(lim.scale, 1.0);
    std::vector<Issue> out;
    for (const Building &b : l.buildings) {
        std::vector<Vec2> outline;
        // The English message and the message key's arguments: the kit by
        // its maker and number, with its English name, which the editor
        // shows in the user's language.
        std::string name;
        std::string key = "issue-building-on-track";
        IssueArgs args;
        if (b.placeholder) {
            outline = b.placeholder->outline(b.pos.x, b.pos.y, b.heading);
            name = b.placeholder->name.empty() ? "A placeholder" : b.placeholder->name;
            key = b.placeholder->name.empty() ? "issue-placeholder-on-track" : "issue-named-on-track";
            if (!b.placeholder->name.empty())
                args = {{"name", IssueText{b.placeholder->name}}};
        } else if (const tracklib::Kit *kit = tracklib::kits::find_kit(b.maker, b.part_no)) {
            static constexpr std::string_view kOnTrack[] = {"bridge", "ramp", "pier", "buffer", "vehicle"};
            if (std::find(std::begin(kOnTrack), std::end(kOnTrack), kit->category) != std::end(kOnTrack))
                continue;
            outline = kit->placed_footprint(b.pos.x, b.pos.y, b.heading, lim.scale);
            const std::string &english = kit->name_en.empty() ? kit->name : kit->name_en;
            name = fmt::format("{} {}", english, kit->part_no);
            args = {{"kit", IssueText{english}}, {"maker", IssueText{b.maker}}, {"part", IssueText{kit->part_no}}};
        }
        const auto box = modules::outline_bounds({outline});
        if (outline.size() < 3 || !box)
            continue;
        const Edge *hit = nullptr;
        std::optional<Vec3> at;
        for (const Edge &e : l.edges) {
            if (e.tunnel || !(e.length_mm > 0))
                continue;
            const auto edge_box = modules::outline_bounds({sample_points(e.geometry, 20.0)});
            if (!edge_box || edge_box->min.x > box->max.x || edge_box->max.x < box->min.x ||
                edge_box->min.y > box->max.y || edge_box->max.y < box->min.y)
                continue;
            const double n = std::min(std::ceil(e.length_mm / step), 100000.0);
            for (double s = 0; s <= n && !hit; ++s) {
                const double d = e.length_mm * s / std::max(n, 1.0);
                const Vec2 p = e.pose_at(d).pos;
                if (b.z && *b.z >= e.height_at(d) + lim.clearance_mm)
                    continue;
                if (outline_contains(outline, p)) {
                    hit = &e;
                    at = Vec3{p.x, p.y, e.height_at(d)};
                }
            }
            if (hit)
                break;
        }
        if (!hit)
            continue;
        Issue i = Issue::make(Severity::contradiction, b.id, fmt::format("{} stands on the track", name))
                      .with_check("buildings")
                      .with_key(key, std::move(args));
        i.at = at;
        out.push_back(std::move(i));
    }
    return out;
}

std::vector<Issue> catenary_issues(const Layout &l, const edit::detail::CatenaryPlanCache &plans) {
    if (std::none_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; }))
        return {};
    double k = 87.0 / std::max(l.settings.limits().scale, 1.0);
    const CatenarySystem &sys = catenary_system(l);
    bool masts_only = l.settings.catenary && l.settings.catenary->masts_only;
    std::vector<Issue> out;
    const std::shared_ptr<const CatenaryPlan> plan = plans.plan(l);
    for (const CatenarySpan &s : plan->spans) {
        double max = catenary_span(l, s.min_radius_mm);
        Issue i;
        if (s.length_mm > max + 2 * k) {
            i = Issue::make(Severity::warning, "catenary",
                            fmt::format("a catenary span of {:.0f} mm, at most {:.0f} mm there, at {:.0f}, {:.0f}",
                                        s.length_mm, max, s.mid.x, s.mid.y))
                    .with_key("issue-catenary-span", {{"mm", IssueNum{s.length_mm, 0}},
                                                      {"max", IssueNum{max, 0}},
                                                      {"x", IssueNum{s.mid.x, 0}},
                                                      {"y", IssueNum{s.mid.y, 0}}});
        } else if (!masts_only && !sys.wires.empty() && !sys.wire_for_span(s.length_mm / k, s.min_radius_mm / k).first) {
            i = Issue::make(Severity::hint, "catenary",
                            fmt::format("no {} wire for a span of {:.0f} mm at {:.0f}, {:.0f}", sys.name, s.length_mm,
                                        s.mid.x, s.mid.y))
                    .with_key("issue-catenary-no-wire", {{"system", IssueText{sys.name}},
                                                         {"mm", IssueNum{s.length_mm, 0}},
                                                         {"x", IssueNum{s.mid.x, 0}},
                                                         {"y", IssueNum{s.mid.y, 0}}});
        } else {
            continue;
        }
        i.at = Vec3{s.mid.x, s.mid.y, 0};
        out.push_back(std::move(i).with_check("catenary"));
    }
    return out;
}

// The highest thing standing at a plan point, for the room under cable
// cars: the ground (the terrain's heights where it has some, else a
// board's top), track with its clearance, buildings and trees.
class ObstacleTops {
public:
    explicit ObstacleTops(const Layout &l) : l_(l), clearance_(l.settings.limits().clearance_mm), ground_(l) {
        trees_ = forest_trees(l, ground_.field());
        for (const Building &b : l.buildings) {
            Footprint f;
            if (b.placeholder) {
                f.outline = b.placeholder->outline(b.pos.x, b.pos.y, b.heading);
                f.height = b.placeholder->height_mm;
            } else if (const tracklib::Kit *k = tracklib::kits::find_kit(b.maker, b.part_no)) {
                double scale = l.settings.limits().scale;
                f.outline = k->placed_footprint(b.pos.x, b.pos.y, b.heading, scale);
                f.height = k->scaled_size(scale)[2];
            } else {
                continue;
            }
            f.base = b.z ? *b.z : ground(b.pos.x, b.pos.y).value_or(0.0);
            footprints_.push_back(std::move(f));
        }
    }

    std::optional<double> ground(double x, double y) const { return ground_.at({x, y}); }

    std::optional<double> top(double x, double y) const {
        std::optional<double> best = ground(x, y);
        auto raise = [&](double v) {
            if (!std::isnan(v))
                best = best ? std::max(*best, v) : v;
        };
        Vec2 p{x, y};
        for (const Edge &e : l_.edges) {
            if (Vec2::distance(e.pose_at(e.length_mm * 0.5).pos, p) > e.length_mm * 0.5 + 30)
                continue;
            Projection pr = project(e.geometry, p);
            if (pr.distance < 30)
                raise(e.height_at(pr.along) + clearance_);
        }
        for (const Footprint &f : footprints_)
            if (f.outline.size() >= 3 && edit::geom2::inside(f.outline, p))
                raise(f.base + f.height);
        for (const TreePlacement &t : trees_)
            if (Vec2::distance(t.pos, p) < crown_factor(t.kind) * t.height_mm * 0.5)
                raise(t.z_mm + t.height_mm);
        return best;
    }

private:
    struct Footprint {
        std::vector<Vec2> outline;
        double base = 0;
        double height = 0;
    };
    const Layout &l_;
    double clearance_;
    CableGround ground_; // as the simulator lays the rope
    std::vector<TreePlacement> trees_;
    std::vector<Footprint> footprints_;
};

std::vector<Issue> cable_car_issues(const Layout &l) {
    if (l.cable_cars.empty())
        return {};
    ObstacleTops tops(l);
    HeightSampler ground = [&](double x, double y) { return tops.ground(x, y); };
    HeightSampler below = [&](double x, double y) { return tops.top(x, y); };
    std::vector<Issue> out;
    for (const CableCar &car : l.cable_cars) {
        RopeLine rope = cable_rope_line(l, car, ground);
        for (const CableConflict &c : cable_clearance_conflicts(l, rope, below)) {
            Issue i = Issue::make(Severity::warning, car.id,
                                  fmt::format("the cable car's cabins need {:.0f} mm more room above what is below "
                                              "at {:.0f}, {:.0f}",
                                              c.missing_mm, c.pos.x, c.pos.y))
                          .with_check("cable_car")
                          .with_key("issue-cable-room", {{"mm", IssueNum{c.missing_mm, 0}},
                                                         {"x", IssueNum{c.pos.x, 0}},
                                                         {"y", IssueNum{c.pos.y, 0}}});
            i.at = Vec3{c.pos.x, c.pos.y, 0};
            out.push_back(std::move(i));
        }
    }
    return out;
}

// The open ends' issues kept from the run before: a plan of loose pieces
// has tens of thousands of open ends and an edit moves a few. While the
// nodes keep their ids and order and the same ends are open, the kept
// issues stand with their nodes' places read anew; else all are made again
// as `open_end_issues` makes them.
class OpenEndCheck final : public Check {
public:
    std::string_view id() const override { return "open_ends"; }
    std::string_view title() const override { return "Open ends"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &) const override {
        std::vector<std::string> ends = open_end_nodes(l);
        const std::lock_guard hold(mutex_);
        if (ends == ends_ && same_nodes(l)) {
            for (std::size_t k = 0; k < issues_.size(); ++k)
                issues_[k].at = l.nodes[node_of_[k]].pos;
            return issues_;
        }
        ends_ = std::move(ends);
        // Assigned one by one: the ids keep their buffers.
        node_ids_.resize(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            node_ids_[i] = l.nodes[i].id;
        issues_.clear();
        node_of_.clear();
        IdMap first;
        first.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            first.emplace(l.nodes[i].id, i);
        for (const std::string &end : ends_) {
            const std::optional<std::size_t> n = first.find(end);
            if (!n)
                continue;
            Issue i =
                Issue::make(Severity::hint, end, "open end").with_check("open_ends").with_key("issue-open-end", {});
            i.at = l.nodes[*n].pos;
            issues_.push_back(std::move(i));
            node_of_.push_back(*n);
        }
        return issues_;
    }

private:
    bool same_nodes(const Layout &l) const {
        return std::equal(node_ids_.begin(), node_ids_.end(), l.nodes.begin(), l.nodes.end(),
                          [](const std::string &id, const Node &n) { return id == n.id; });
    }
    mutable std::mutex mutex_;
    mutable std::vector<std::string> ends_;     // `open_end_nodes` of the kept run
    mutable std::vector<std::string> node_ids_; // the node list's ids then
    mutable std::vector<Issue> issues_;
    mutable std::vector<std::size_t> node_of_; // per issue, its node's place in the list
};

// The flex pieces' radii kept between runs: only the flex an edit changed
// (its record or the poses of its ends) is measured again.
class RadiusCheck final : public Check {
public:
    std::string_view id() const override { return "radius"; }
    std::string_view title() const override { return "Minimum radius"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &) const override {
        const std::lock_guard hold(mutex_);
        return keeper_.issues(l);
    }

private:
    mutable std::mutex mutex_;
    mutable checks::FlexRadiusKeeper keeper_;
};

class GradeCheck final : public Check {
public:
    std::string_view id() const override { return "grade"; }
    std::string_view title() const override { return "Grades"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &) const override {
        const std::lock_guard hold(mutex_);
        return keeper_.issues(l);
    }

private:
    mutable std::mutex mutex_;
    mutable edit::grade_check::GradeKeeper keeper_;
};

using RunFn = std::vector<Issue> (*)(const Layout &, const tracklib::Library &);

class FnCheck final : public Check {
public:
    FnCheck(std::string_view id, std::string_view title, RunFn fn) : id_(id), title_(title), fn_(fn) {}
    std::string_view id() const override { return id_; }
    std::string_view title() const override { return title_; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const override { return fn_(l, lib); }

private:
    std::string_view id_, title_;
    RunFn fn_;
};

// A check in two parts: the first made from the track's shape (and the
// `More` inputs) and kept while they stand, the second run on each call.
template <class Part, class More = edit::detail::NoMoreInputs>
class KeptCheck final : public Check {
public:
    using MakeFn = Part (*)(const Layout &);
    using FinishFn = std::vector<Issue> (*)(const Layout &, const tracklib::Library &, const Part &);
    KeptCheck(std::shared_ptr<const edit::detail::TrackKept> track, std::string_view id, std::string_view title,
              MakeFn make, FinishFn finish)
        : track_(std::move(track)), id_(id), title_(title), make_(make), finish_(finish) {}
    std::string_view id() const override { return id_; }
    std::string_view title() const override { return title_; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const override {
        return finish_(l, lib, *kept_.get(track_->shapes, l, make_));
    }

private:
    std::shared_ptr<const edit::detail::TrackKept> track_;
    std::string_view id_, title_;
    MakeFn make_;
    FinishFn finish_;
    edit::detail::KeptValue<Part, More> kept_;
};

struct TrackOverTrack {
    std::vector<edit::grade_check::PlanHit> hits;
    edit::over_track::Found over;
};

// The crossings in plan and the track over track kept while the track's
// shape stands; when it changes, only the edges that changed are sampled
// anew for the crossings, and only the pairs they reach are measured for
// the track over track. Track over track at one level is reported here too,
// in its own group: it is the same search.
class ClearanceCheck final : public Check {
public:
    explicit ClearanceCheck(std::shared_ptr<const edit::detail::TrackKept> track) : track_(std::move(track)) {}
    std::string_view id() const override { return "clearance"; }
    std::string_view title() const override { return "Clearance and track over track"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const override {
        const auto kept = kept_.get(track_->shapes, l, [&](const Layout &at) {
            TrackOverTrack made;
            const std::lock_guard hold(sampling_);
            made.hits = edit::grade_check::plan_hits(at, sampler_);
            made.over = searcher_.search(at, lib, made.hits);
            return made;
        });
        std::vector<Issue> out = edit::grade_check::clearance_issues(l, lib, kept->hits, kept->over.stretches);
        for (Issue &i : edit::over_track::level_issues(l, kept->over))
            out.push_back(std::move(i));
        return out;
    }

private:
    std::shared_ptr<const edit::detail::TrackKept> track_;
    edit::detail::KeptValue<TrackOverTrack, edit::over_track::ReachInputs> kept_;
    mutable std::mutex sampling_;
    mutable edit::grade_check::PlanSampler sampler_;
    mutable edit::over_track::Searcher searcher_;
};

// Keeps the last catenary plan: the checks run after every edit, and most
// edits leave the track it stands on alone.
class CatenaryCheck final : public Check {
public:
    std::string_view id() const override { return "catenary"; }
    std::string_view title() const override { return "Catenary"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &) const override {
        return catenary_issues(l, plans_);
    }

private:
    edit::detail::CatenaryPlanCache plans_;
};

// One minimum per rule in the list. A rule set the plan chose (other than
// its own, "home") that checks a rule with an error decides it: the
// layout's own limit on that rule gives way on every track the set's rule
// covers, so that the list never reads 55 mm failing a plan limit of 58
// beside 14 mm failing the set's 41. Elsewhere (a module's own set) a place
// the set finds too tight is listed once: the set's row (which names its
// standard) stands for the layout's own limit on the same rule there.
// Clearance rows meet at the same point of the same edge; radius rows on
// the same piece (a flex is one piece).
void drop_rule_repeats(const Layout &l, const std::vector<std::unique_ptr<Check>> &checks,
                       std::vector<std::vector<Issue>> &found) {
    struct Pair {
        std::string_view check, key;
        edit::drc::RuleKind kind;
        std::initializer_list<std::string_view> rule_keys;
        bool same_point;
    };
    static const Pair kPairs[] = {
        {"clearance", "issue-clearance", edit::drc::RuleKind::clearance, {"drc-clearance"}, true},
        {"radius", "issue-flex-radius", edit::drc::RuleKind::min_radius, {"drc-radius", "drc-radius-narrow"}, false},
    };
    const auto index_of = [&](std::string_view id) -> std::optional<std::size_t> {
        for (std::size_t c = 0; c < checks.size(); ++c)
            if (checks[c]->id() == id)
                return c;
        return std::nullopt;
    };
    const std::optional<std::size_t> rules = index_of("rules");
    if (!rules)
        return;
    // Read only when a row of the layout's own limits is there to give way.
    std::optional<edit::drc::RuleSet> chosen;
    const bool own_set = !l.settings.rule_set || l.settings.rule_set->empty() || *l.settings.rule_set == "home";
    for (const Pair &pair : kPairs) {
        const std::optional<std::size_t> own = index_of(pair.check);
        if (!own)
            continue;
        std::erase_if(found[*own], [&](const Issue &i) {
            if (i.key != pair.key)
                return false;
            if (!own_set) {
                if (!chosen)
                    chosen = edit::drc::rule_set_by_id(l, l.settings.rule_set);
                const Edge *e = edge_by_id(l, i.object);
                const std::optional<TrackClass> cls = e ? e->track_class : std::nullopt;
                if (chosen->id != "home" &&
                    std::any_of(chosen->rules.begin(), chosen->rules.end(), [&](const edit::drc::Rule &r) {
                        return r.kind == pair.kind && r.severity == edit::drc::RuleSeverity::error &&
                               r.covers_class(cls);
                    }))
                    return true;
            }
            return std::any_of(found[*rules].begin(), found[*rules].end(), [&](const Issue &r) {
                if (std::find(pair.rule_keys.begin(), pair.rule_keys.end(), r.key) == pair.rule_keys.end())
                    return false;
                if (!pair.same_point)
                    return piece_id_of(r.object) == piece_id_of(i.object);
                return r.object == i.object && i.at && r.at &&
                       std::hypot(i.at->x - r.at->x, i.at->y - r.at->y) < 1.0;
            });
        });
    }
}

} // namespace

Extensions Extensions::make() {
    Extensions x;
    auto add = [&](std::string_view id, std::string_view title, RunFn fn) {
        x.checks.push_back(std::make_unique<FnCheck>(id, title, fn));
    };
    auto kept = std::make_shared<const edit::detail::TrackKept>();
    x.kept = kept;
    // The part's type is the one `make` returns.
    auto kept_check = [&]<class More = edit::detail::NoMoreInputs, class Part>(
                          std::string_view id, std::string_view title, Part (*make)(const Layout &),
                          typename KeptCheck<Part, More>::FinishFn finish) {
        x.checks.push_back(std::make_unique<KeptCheck<Part, More>>(kept, id, title, make, finish));
    };
    x.checks.push_back(std::make_unique<GraphCheck>());
    x.checks.push_back(std::make_unique<OpenEndCheck>());
    x.checks.push_back(std::make_unique<GradeCheck>());
    x.checks.push_back(std::make_unique<ClearanceCheck>(kept));
    x.checks.push_back(std::make_unique<RadiusCheck>());
    x.checks.push_back(std::make_unique<edit::car_check::CarCheck>());
    add("rules", "Design rules", edit::drc::rules_check_issues);
    kept_check("joints", "Joint play", edit::play::joint_shapes,
               [](const Layout &l, const tracklib::Library &lib,
                  const std::vector<edit::play::JointShape> &shapes) {
                   return edit::play::joint_play_check(l, lib, shapes);
               });
    add("modules", "Modules", edit::modules::end_plate_check);
    add("boards", "Boards",
        [](const Layout &l, const tracklib::Library &) { return edit::board_overlap_issues(l); });
    add("buildings", "Buildings", [](const Layout &l, const tracklib::Library &) { return building_issues(l); });
    add("terrain", "Terrain", [](const Layout &l, const tracklib::Library &) { return terrain_issues(l); });
    add("reach", "Reach", [](const Layout &l, const tracklib::Library &) { return reach_issues(l); });
    add("cable_car", "Cable car", [](const Layout &l, const tracklib::Library &) { return cable_car_issues(l); });
    x.checks.push_back(std::make_unique<CatenaryCheck>());
    x.generators = edit::templates::generators();
    return x;
}

std::vector<Issue> Extensions::run_checks(const Layout &l, const tracklib::Library &lib) const {
    return run_checks(l, lib, {});
}

std::vector<Issue> Extensions::run_checks(const Layout &l, const tracklib::Library &lib,
                                          std::string_view skipped) const {
    return run_checks(l, lib, skipped, RunWay{});
}

std::vector<Issue> Extensions::run_checks(const Layout &l, const tracklib::Library &lib, std::string_view skipped,
                                          const RunWay &way) const {
    // The layout stands still while its checks run: its shape is compared once.
    std::optional<detail::ShapeKeeper::Pin> pin;
    if (kept)
        pin.emplace(kept->shapes, l);
    // The checks share nothing but what is kept under locks, so they run side
    // by side, each thread taking the next check not yet taken; their issues
    // are put together in the checks' order, as one thread would have.
    std::vector<std::vector<Issue>> found(checks.size());
    std::atomic<std::size_t> next{0};
    // A check that throws ends the run: the others stop taking checks and
    // the first exception reaches the caller, as on one thread.
    std::mutex failed_lock;
    std::exception_ptr failed;
    auto serve = [&] {
        try {
            for (std::size_t c = next++; c < checks.size() && !way.stop.stop_requested(); c = next++)
                if (skipped.empty() || checks[c]->id() != skipped)
                    found[c] = checks[c]->run(l, lib);
        } catch (...) {
            next = checks.size();
            const std::lock_guard hold(failed_lock);
            if (!failed)
                failed = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted =
        std::min<std::size_t>({checks.size(), std::thread::hardware_concurrency(), std::max<std::size_t>(way.threads, 1)});
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back([&] {
                if (!pin)
                    return serve();
                const detail::ShapeKeeper::Pin here = pin->here();
                serve();
            });
        } catch (const std::system_error &) {
            break; // no thread to be had: fewer hands take the same checks
        }
    }
    serve();
    for (std::thread &t : helpers)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
    drop_rule_repeats(l, checks, found);
    // The places of the issues are sorted, not the issues: an issue is
    // large, and a plan of loose pieces has tens of thousands. Listed in
    // the checks' order, so that the stable sort keeps it among equal keys.
    using Place = detail::IssueOrder::Place;
    const auto &ignored = l.settings.ignored_issues;
    auto kept_issue = [&](const Issue &i) {
        return std::none_of(ignored.begin(), ignored.end(), [&](const IgnoredIssue &g) {
            return g.object == i.object && g.message == i.message;
        });
    };
    std::size_t total = 0;
    for (const std::vector<Issue> &issues : found)
        total += issues.size();
    std::vector<Place> order;
    order.reserve(total);
    for (std::size_t c = 0; c < found.size(); ++c)
        for (std::size_t i = 0; i < found[c].size(); ++i)
            if (kept_issue(found[c][i]))
                order.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i)});
    if (kept) {
        order = kept->issue_order.sorted(found, std::move(order));
    } else {
        detail::IssueOrder::sort(found, order);
    }
    std::vector<Issue> all;
    all.reserve(order.size());
    for (Place p : order)
        all.push_back(std::move(found[p.check][p.index]));
    return all;
}

const TemplateGenerator *Extensions::generator_by_id(std::string_view id) const {
    for (const auto &g : generators)
        if (g->id() == id)
            return g.get();
    return nullptr;
}

} // namespace cv::edit
