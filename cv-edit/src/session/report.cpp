#include "session/report.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "cv/edit/findings.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"
#include "checks/track_shape.hpp"
#include "open_end_index.hpp"

namespace cv::edit {

json::Value finite_or_null(double v) {
    if (!std::isfinite(v))
        return json::Value(nullptr);
    return json::Value(v);
}

double round_to(double v, int decimals) {
    double f = std::pow(10.0, decimals);
    // A heading of -0.001 is 0, not "-0.0".
    return std::round(v * f) / f + 0.0;
}

double heading_in_range(double h) {
    double r = std::fmod(h, 360.0);
    if (r <= -180)
        return r + 360;
    if (r > 180)
        return r - 360;
    return r;
}

namespace {

const char *severity_name(Severity s) {
    switch (s) {
    case Severity::hint:
        return "Info";
    case Severity::warning:
        return "Warning";
    case Severity::contradiction:
        return "Error";
    }
    return "Info";
}

json::Value string_array(const std::vector<std::string> &v) {
    json::Array a;
    a.reserve(v.size());
    for (const auto &s : v)
        a.emplace_back(s);
    return json::Value(std::move(a));
}

} // namespace

namespace {

std::vector<detail::OpenEndPlace> open_end_places(const Layout &l) {
    std::vector<detail::OpenEndPlace> out;
    auto nodes = open_end_nodes(l);
    detail::OpenEndIndex index(l, nodes);
    for (const auto &node : nodes) {
        auto end = index.open_end_at(node);
        if (!end)
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        const auto node_no = static_cast<std::size_t>(index.end_node(*end) - l.nodes.data());
        out.push_back({std::move(*end), node_no, pose->heading});
    }
    return out;
}

// The entries with the nodes' positions as they stand now: the places are
// of the track's shape, which leaves the rail heights out.
json::Array open_end_entries(const Layout &l, const std::vector<detail::OpenEndPlace> &places) {
    json::Array out;
    out.reserve(places.size());
    for (const detail::OpenEndPlace &p : places) {
        const Vec3 &pos = l.nodes[p.node].pos;
        out.emplace_back(json::make_object({
            {"edge", json::Value(p.end.edge)},
            {"end", json::Value(json::name(p.end.end))},
            {"x", finite_or_null(round_to(pos.x, 1))},
            {"y", finite_or_null(round_to(pos.y, 1))},
            {"z", finite_or_null(round_to(pos.z, 1))},
            {"heading", finite_or_null(round_to(heading_in_range(p.heading), 2))},
        }));
    }
    return out;
}

json::Array kept_open_end_entries(const Layout &l, const Extensions &ext) {
    if (!ext.kept)
        return open_end_entries(l, open_end_places(l));
    return open_end_entries(l, *ext.kept->open_ends.get(ext.kept->shapes, l, open_end_places));
}

std::size_t kept_piece_count(const Layout &l, const Extensions &ext) {
    if (!ext.kept)
        return piece_count(l);
    return *ext.kept->pieces.get(ext.kept->shapes, l, [](const Layout &x) { return piece_count(x); });
}

} // namespace

json::Array open_end_entries(const Layout &l) { return open_end_entries(l, open_end_places(l)); }

namespace {

json::Array problem_list(std::span<const Issue> issues) {
    json::Array out;
    for (const Issue *p : problems_of(issues)) {
        const Issue &i = *p;
        out.emplace_back(json::make_object({
            {"severity", json::Value(severity_name(i.severity))},
            {"object", json::Value(i.object)},
            {"message", json::Value(i.message)},
            {"check", json::Value(i.check)},
        }));
    }
    return out;
}

} // namespace

json::Array problem_entries(const Layout &l, const tracklib::Library &lib, const Extensions &ext) {
    return problem_list(plan_problems(l, lib, ext));
}

// Left out of a run of every check, the issues of one check leave the
// others in their order: the list is the one above.
json::Array problem_entries(std::span<const Issue> findings) {
    return problem_list(findings);
}

namespace {

json::Value state_with(const Layout &l, const tracklib::Library &lib, const Extensions &ext,
                       json::Array open_ends, bool problems) {
    return json::make_object({
        {"pieces", json::Value(static_cast<std::uint64_t>(kept_piece_count(l, ext)))},
        {"open_ends", json::Value(std::move(open_ends))},
        {"problems", json::Value(problems ? problem_entries(l, lib, ext) : json::Array{})},
    });
}

} // namespace

json::Value layout_state(const Layout &l, const tracklib::Library &lib, const Extensions &ext,
                         bool problems) {
    std::optional<detail::ShapeKeeper::Pin> pin;
    if (ext.kept)
        pin.emplace(ext.kept->shapes, l);
    return state_with(l, lib, ext, kept_open_end_entries(l, ext), problems);
}

json::Value edit_report(const Layout &l, const tracklib::Library &lib, const Extensions &ext,
                        const EditOutcome &out, bool problems) {
    // The track's shape is compared once for all the report keeps.
    std::optional<detail::ShapeKeeper::Pin> pin;
    if (ext.kept)
        pin.emplace(ext.kept->shapes, l);
    // The open ends are worked out once and serve both the new ends and the state.
    json::Array open = kept_open_end_entries(l, ext);
    // Each end's first entry, by edge and end.
    std::unordered_map<std::string_view, std::array<const json::Value *, 2>> by_end;
    if (!out.new_ends.empty())
        for (const auto &entry : open) {
            const auto *edge = entry.find("edge");
            const auto *end = entry.find("end");
            if (!edge || !end || !edge->is_string() || !end->is_string())
                continue;
            auto &slot = by_end[edge->as_string()][end->as_string() == "B" ? 1 : 0];
            if (!slot)
                slot = &entry;
        }
    json::Array fresh;
    for (const auto &ne : out.new_ends) {
        auto it = by_end.find(ne.edge);
        if (it != by_end.end())
            if (const json::Value *entry = it->second[ne.end == End::B ? 1 : 0])
                fresh.push_back(*entry);
    }
    json::Value deviation(nullptr);
    if (out.deviation)
        deviation = json::make_object({
            {"mm", finite_or_null(out.deviation->mm)},
            {"deg", finite_or_null(out.deviation->deg)},
        });
    return json::make_object({
        {"name", json::Value(out.label)},
        {"changed", string_array(out.changed)},
        {"new_ends", json::Value(std::move(fresh))},
        {"deviation", std::move(deviation)},
        {"warnings", string_array(warning_texts(out.warnings))},
        {"state", state_with(l, lib, ext, std::move(open), problems)},
    });
}

} // namespace cv::edit
