#pragma once
// What a remote client is told after an edit, and how the layout stands:
// the open ends where track may still be attached, the findings of the
// checks, the piece count, and the report of one applied edit. All values
// are JSON objects with their keys in byte order; a number that is not
// finite is null.

#include <span>

#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// {edge, end ("A"/"B"), x, y, z (0.1 mm), heading (in (−180, 180], 0.01°)}
// for every open end, in the order of the layout's open-end nodes.
json::Array open_end_entries(const Layout &l);

// The entry of one open end at `pos` (the node's) with `heading` (degrees).
json::Value open_end_entry(const EdgeEnd &end, const Vec3 &pos, double heading);

// {severity ("Info"/"Warning"/"Error"), object, message, check} for every
// problem of the plan (`plan_problems`, cv/edit/findings.hpp).
json::Array problem_entries(const Layout &l, const tracklib::Library &lib, const Extensions &ext);
// The same with the findings of the plan's trains file among them.
json::Array problem_entries(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                            const Extensions &ext);

// The same from `findings`, every check's issues (`Extensions::run_checks`).
json::Array problem_entries(std::span<const Issue> findings);

// {pieces, open_ends, problems}, the problems with those of the plan's
// trains file among them, as its problems query lists them; with
// `problems` false the list is empty, to be filled in later.
json::Value layout_state(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                         const Extensions &ext, bool problems = true);

// {name, changed, new_ends, deviation, warnings, state} of an edit; `l` is
// the layout after it. Only new ends that are still open are listed.
json::Value edit_report(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                        const Extensions &ext, const EditOutcome &out, bool problems = true);

// A number, or null when it is not finite.
json::Value finite_or_null(double v);
// round(v × 10^decimals) / 10^decimals, halves away from zero; never -0.
double round_to(double v, int decimals);
// A heading brought into (−180, 180] (remainder with the sign kept).
double heading_in_range(double h);

} // namespace cv::edit
