/*
 * Validates a part definition and merges placed sub-parts into a single one. check_part walks
 * points, roads, bridges, positions and the slip drive in that order and returns the text of the
 * first problem found, or nullopt when it finds none. Within a road the point indices are tested
 * before the end pose, because check_end indexes the points directly. compose_part moves sub-parts
 * into a common frame, fuses points that meet, and finally passes the merged definition through
 * check_part, so a bad combination comes back as a failure rather than as a part.
 */
#include "cv/tracklib/part_check.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/tracklib/geometry.hpp"

namespace cv::tracklib {

namespace {

// Gives text such as ["crossing", "turn"], and [] for an empty list. The names are views, so their
// owners must outlive the call.
std::string name_list(const std::vector<std::string_view> &names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    return out + "]";
}

bool finite(double v) { return std::isfinite(v); }

// A segment the geometry can work with: finite, with a length and a radius
// between 0 (excluded) and kMaxSegmentMm, and an arc turning at most a full
// circle. Absurd values would make sampling and placing meaningless.
std::optional<std::string> check_seg(std::string_view what, std::string_view name, std::size_t i,
                                     const Seg &s) {
    if (const auto *st = std::get_if<SegStraight>(&s)) {
        // Written as a negated range so that NaN is refused too: comparisons with NaN are false.
        // Infinity fails the upper bound.
        if (!(st->len > 0 && st->len <= kMaxSegmentMm))
            return fmt::format("{} {} segment {}: length {} mm is outside 0 to {} mm", what, name, i,
                               number_text(st->len), number_text(kMaxSegmentMm));
        return std::nullopt;
    }
    const auto &arc = std::get<SegArc>(s);
    if (!(arc.radius > 0 && arc.radius <= kMaxSegmentMm))
        return fmt::format("{} {} segment {}: radius {} mm is outside 0 to {} mm", what, name, i,
                           number_text(arc.radius), number_text(kMaxSegmentMm));
    // NaN differs from 0 but fails the second comparison, so it is refused here as well. Exactly
    // 360 and -360 pass.
    if (!(arc.sweep_deg != 0 && std::fabs(arc.sweep_deg) <= 360))
        return fmt::format("{} {} segment {}: sweep {} deg is not between -360 and 360 and not 0",
                           what, name, i, number_text(arc.sweep_deg));
    return std::nullopt;
}

std::optional<std::string> check_path(const PartDef &def, const Road &r, std::size_t idx,
                                      std::string_view what) {
    // Has to run before check_end, which uses r.b as an index without testing it.
    if (r.a >= def.points.size() || r.b >= def.points.size())
        return fmt::format("{} {} ({}) refers to a missing point", what, idx, r.name);
    return std::nullopt;
}

std::optional<std::string> check_geometry(const Road &r, std::string_view what) {
    if (r.start_heading && !finite(*r.start_heading))
        return fmt::format("{} {} has a start heading that is not a finite number", what, r.name);
    // A road without segments passes this loop untouched.
    for (std::size_t i = 0; i < r.segs.size(); ++i)
        if (auto p = check_seg(what, r.name, i, r.segs[i]))
            return p;
    return std::nullopt;
}

// Follows the road's segments to their end and measures the gap to point b. Call it only after
// check_path has accepted the road.
std::optional<std::string> check_end(const PartDef &def, const Road &r, std::string_view what) {
    auto end = road_end_pose(def, r);
    const PointDef &b = def.points[r.b];
    double d = Vec2::distance(end->pos, Vec2{b.x, b.y});
    // The negated test also refuses a NaN distance. A gap of 0.05 mm passes, while 0.15 mm is
    // reported as 0.150.
    if (!(d <= 0.1))
        return fmt::format("{} {} ends {:.3f} mm from point {}", what, r.name, d, r.b);
    return std::nullopt;
}

} // namespace

std::optional<std::string> check_part(const PartDef &def) {
    for (std::size_t i = 0; i < def.points.size(); ++i) {
        const PointDef &p = def.points[i];
        if (!finite(p.x) || !finite(p.y) || !finite(p.heading))
            return fmt::format("point {} has a position or heading that is not a finite number", i);
    }
    for (std::size_t r = 0; r < def.roads.size(); ++r) {
        const Road &road = def.roads[r];
        if (auto p = check_path(def, road, r, "road"))
            return p;
        std::size_t same = 0;
        // The count includes the road itself, so a unique name gives exactly 1.
        for (const Road &o : def.roads)
            same += o.name == road.name;
        if (same != 1)
            return fmt::format("road name {} used twice", road.name);
        if (auto p = check_geometry(road, "road"))
            return p;
        // Roads of a flex part are not held to end at point b; the other kinds must close to
        // within 0.1 mm.
        if (def.kind != PartKind::Flex)
            if (auto p = check_end(def, road, "road"))
                return p;
    }
    for (std::size_t r = 0; r < def.bridges.size(); ++r) {
        const Road &bridge = def.bridges[r];
        if (auto p = check_path(def, bridge, r, "bridge"))
            return p;
        std::size_t same = 0;
        // Roads and bridges share one set of names: a bridge called like a road counts 1 + 1 = 2
        // and is refused.
        for (const Road &o : def.roads)
            same += o.name == bridge.name;
        for (const Road &o : def.bridges)
            same += o.name == bridge.name;
        if (same != 1)
            return fmt::format("bridge name {} used twice", bridge.name);
        if (auto p = check_geometry(bridge, "bridge"))
            return p;
        if (auto p = check_end(def, bridge, "bridge"))
            return p;
    }
    for (const PositionDef &pos : def.positions)
        for (std::size_t r : pos.roads)
            if (r >= def.roads.size())
                return fmt::format("position {} refers to missing road {}", pos.name, r);
    // The position names must match in order as well as in spelling. Single wants crossing and
    // turn with two roads each, Double wants four positions with one road each.
    if (def.kind == PartKind::DoubleSlip) {
        if (!def.drive)
            return std::string("double slip without drive");
        std::vector<std::string_view> want;
        std::size_t per = 0;
        const char *drive = nullptr;
        if (*def.drive == SlipDrive::Single) {
            want = {"crossing", "turn"};
            per = 2;
            drive = "Single";
        } else {
            want = {"straight", "turnout", "left", "right"};
            per = 1;
            drive = "Double";
        }
        // The size is compared first because the loop below indexes def.positions up to
        // want.size().
        bool ok = def.positions.size() == want.size();
        for (std::size_t i = 0; ok && i < want.size(); ++i)
            ok = def.positions[i].name == want[i] && def.positions[i].roads.size() == per;
        if (!ok) {
            std::vector<std::string_view> have;
            for (const PositionDef &p : def.positions)
                have.push_back(p.name);
            return fmt::format("{} drive needs positions {} with {} road(s) each, has {}", drive,
                               name_list(want), per, name_list(have));
        }
    }
    return std::nullopt;
}

// Sub-parts are taken in the given order, and a point can join only one made by an earlier
// sub-part, so the order decides which point and heading survive at a joint. Both pointers of a
// pair are dereferenced untested and must not be null.
Result<PartDef>
compose_part(PartKind kind, const std::vector<std::pair<const SubPart *, const PartDef *>> &parts) {
    PartDef out;
    out.kind = kind;
    std::vector<std::size_t> owner; // which sub-part made each point
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const SubPart &sp = *parts[k].first;
        const PartDef &d = *parts[k].second;
        // A composed definition that already has its points is accepted and used like a plain one.
        if (!d.compose.empty() && d.points.empty())
            return fail(fmt::format("sub-part {} is itself composed", sp.name));
        const double th = sp.heading * kDegToRad;
        const double c = std::cos(th), s = std::sin(th);
        // Translates the sub-part's point indices into indices of out.points. Roads below depend
        // on it being filled for the whole sub-part.
        std::vector<std::size_t> map(d.points.size());
        std::vector<bool> joined_here(d.points.size(), false);
        for (std::size_t i = 0; i < d.points.size(); ++i) {
            const PointDef &p = d.points[i];
            // Rotates by the sub-part's heading, then shifts. With the sub-part at (100, 0) and
            // heading 90, a point at (10, 0) with heading 0 lands at (100, 10) with heading 90.
            PointDef np{sp.x + c * p.x - s * p.y, sp.y + s * p.x + c * p.y,
                        normalize_deg(sp.heading + p.heading), p.connect};
            std::optional<std::size_t> joined;
            if (p.connect) {
                for (std::size_t j = 0; j < out.points.size(); ++j) {
                    const PointDef &q = out.points[j];
                    // Two points join when they lie within 0.1 mm and face each other within 0.5
                    // degrees: headings 0 and 180 give 0 - 360, which normalizes to 0. The owner
                    // test keeps a sub-part from joining its own points.
                    if (owner[j] != k && q.connect &&
                        Vec2::distance(Vec2{q.x, q.y}, Vec2{np.x, np.y}) <= 0.1 &&
                        std::fabs(normalize_deg(q.heading - (np.heading + 180.0))) <= 0.5) {
                        joined = j;
                        break;
                    }
                }
            }
            if (joined) {
                // Clearing the flag also stops a third sub-part from joining here, since q.connect
                // is tested above.
                out.points[*joined].connect = false; // the joint is inside the part now
                map[i] = *joined;
                joined_here[i] = true;
            } else {
                map[i] = out.points.size();
                out.points.push_back(np);
                // Must grow together with out.points, because owner[j] is read for the same j.
                owner.push_back(k);
            }
        }
        // Taken before this sub-part's roads are added. With 3 roads already present, its road 1
        // becomes road 4 in the positions below.
        const std::size_t base = out.roads.size();
        for (const Road &r : d.roads) {
            // An inline definition is not checked before composing.
            if (r.a >= map.size() || r.b >= map.size())
                return fail(fmt::format("sub-part {}: road {} refers to a missing point", sp.name,
                                        r.name));
            Road nr;
            nr.name = fmt::format("{}.{}", sp.name, r.name);
            nr.a = map[r.a];
            nr.b = map[r.b];
            nr.segs = r.segs;
            // An explicit start direction only turns with the sub-part. Only a join at r.a needs a
            // substitute, since a road starts at a.
            if (r.start_heading) {
                nr.start_heading = normalize_deg(*r.start_heading + sp.heading);
            } else if (joined_here[r.a]) {
                // The joined point keeps the other sub-part's heading, which
                // faces this road; the road keeps its own start direction.
                nr.start_heading = normalize_deg(sp.heading + d.points[r.a].heading + 180.0);
            }
            out.roads.push_back(std::move(nr));
        }
        for (const PositionDef &pos : d.positions) {
            std::vector<std::size_t> roads;
            for (std::size_t r : pos.roads)
                roads.push_back(r + base);
            // Positions with equal names are merged, so one position can set roads in several
            // sub-parts.
            auto it = std::find_if(out.positions.begin(), out.positions.end(),
                                   [&](const PositionDef &q) { return q.name == pos.name; });
            if (it != out.positions.end())
                it->roads.insert(it->roads.end(), roads.begin(), roads.end());
            else
                out.positions.push_back(PositionDef{pos.name, std::move(roads)});
        }
    }
    for (const auto &[sp, d] : parts)
        out.compose.push_back(*sp);
    // Catches what appears only after merging, such as two sub-parts of the same name producing
    // the same road name.
    if (auto p = check_part(out))
        return fail(std::move(*p));
    return out;
}

} // namespace cv::tracklib
