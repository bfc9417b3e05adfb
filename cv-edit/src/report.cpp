/*
 * Turns a layout and the outcome of an edit into the JSON that clients read. edit_report and
 * layout_state both build their state through state_with, so an edit's answer and a plain state
 * have the same shape. The open ends come from open_end_entries, and edit_report picks the new
 * ends out of that same list instead of computing them again. Numbers are rounded first and then
 * passed through finite_or_null.
 */
#include "cv/edit/report.hpp"

#include <cmath>

#include "cv/edit/piece_count.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"
#include "open_end_index.hpp"

namespace cv::edit {

// JSON has no NaN or infinity, so such a value is written as null.
json::Value finite_or_null(double v) {
    if (!std::isfinite(v))
        return json::Value(nullptr);
    return json::Value(v);
}

// Halves round away from zero: round_to(-2.25, 1) rounds -22.5 to -23 and gives -2.3.
double round_to(double v, int decimals) {
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// The result lies above -180 and up to 180 inclusive: 270 gives -90, and both -180 and 540 give
// 180. fmod keeps the sign and leaves less than a full turn, so one correction is enough.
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

json::Array open_end_entries(const Layout &l) {
    json::Array out;
    auto nodes = open_end_nodes(l);
    detail::OpenEndIndex index(l, nodes);
    for (const auto &node : nodes) {
        auto end = index.open_end_at(node);
        // A node without an open end or a pose is left out, so the list can be shorter than
        // `nodes`.
        if (!end)
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        out.emplace_back(json::make_object({
            {"edge", json::Value(end->edge)},
            {"end", json::Value(json::name(end->end))},
            {"x", finite_or_null(round_to(pose->x, 1))},
            {"y", finite_or_null(round_to(pose->y, 1))},
            {"z", finite_or_null(round_to(pose->z, 1))},
            {"heading", finite_or_null(round_to(heading_in_range(pose->heading), 2))},
        }));
    }
    return out;
}

json::Array problem_entries(const Layout &l, const Extensions &ext) {
    json::Array out;
    for (const auto &i : ext.run_checks(l, tracklib::Library::global())) {
        // Open ends have their own list in the state, so their check is not reported a second time
        // here.
        if (i.check == "mapping" || i.check == "open_ends")
            continue;
        out.emplace_back(json::make_object({
            {"severity", json::Value(severity_name(i.severity))},
            {"object", json::Value(i.object)},
            {"message", json::Value(i.message)},
            {"check", json::Value(i.check)},
        }));
    }
    return out;
}

namespace {

json::Value state_with(const Layout &l, const Extensions &ext, json::Array open_ends) {
    return json::make_object({
        {"pieces", json::Value(static_cast<std::uint64_t>(piece_count(l)))},
        {"open_ends", json::Value(std::move(open_ends))},
        {"problems", json::Value(problem_entries(l, ext))},
    });
}

} // namespace

json::Value layout_state(const Layout &l, const Extensions &ext) {
    return state_with(l, ext, open_end_entries(l));
}

json::Value edit_report(const Layout &l, const Extensions &ext, const EditOutcome &out) {
    // The open ends are worked out once and serve both the new ends and the state.
    json::Array open = open_end_entries(l);
    json::Array fresh;
    for (const auto &ne : out.new_ends) {
        const std::string_view want = json::name(ne.end);
        for (const auto &entry : open) {
            const auto *edge = entry.find("edge");
            const auto *end = entry.find("end");
            // A new end is reported only if it is still open in the finished layout; the match
            // needs both the edge and the name of the end. The entry is copied, because `open` is
            // moved into the state below.
            if (edge && end && edge->as_string() == ne.edge && end->as_string() == want) {
                fresh.push_back(entry);
                break;
            }
        }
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
        {"warnings", string_array(out.warnings)},
        {"state", state_with(l, ext, std::move(open))},
    });
}

} // namespace cv::edit
