/*
 * Works out what a helix with the given values would be on the current plan and tries it on a copy
 * before it is added. helix_shown reads the values, asks for the curves that fit and picks a
 * radius or a note. helix_trial_now builds its command with helix_command and keeps the latest
 * trial in the editor's WindowsJobs, beside one still being made. It has to be called repeatedly,
 * since background work is collected on a later call.
 */
#include "app/canvas/track/helix_window.hpp"

#include <algorithm>
#include <cmath>

#include "app/canvas/canvas_state.hpp"
#include "app/core/core_state.hpp"
#include "app/core/editor.hpp"
#include "app/windows/windows_state.hpp"
#include "cv/edit/helix_fit.hpp"
#include "cv/edit/session.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/edit/template_param.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::gui::tools {

namespace {

// As the helix template reads its values.
constexpr double kMinTurns = 0.25, kMaxTurns = 20;

} // namespace

std::string radius_text(double mm) {
    return i18n::localize_decimal(tracklib::number_text(mm));
}

HelixShown helix_shown(const Editor &ed, const json::Value &params) {
    namespace tv = edit::template_values;
    HelixShown s;
    const std::string system_name =
        tv::text(params, "system").value_or(ed.layout_systems().front());
    // A missing value counts as 2 turns and 0 is raised to 0.25, so the division by turns further
    // down never divides by zero.
    const double turns =
        std::clamp(tv::number(params, "turns").value_or(2.0), kMinTurns, kMaxTurns);
    const double rise = tv::number(params, "rise_per_turn").value_or(0.0);
    const std::optional<double> total = tv::number(params, "total_rise");
    // A given total wins over the rise per turn: 300 mm over 2 turns is fitted as 150 per turn.
    // Without it, 3 turns of 80 make 240, and the division below gives 80 back.
    s.total_rise_mm = total ? *total : turns * rise;
    const int tracks =
        static_cast<int>(std::clamp(tv::rounded(params, "tracks").value_or(1.0), 1.0, 3.0));
    const edit::HelixFit fit = edit::helix_fit(ed.layout(), ed.edit_session().library(),
                                               system_name, turns, s.total_rise_mm / turns, tracks);
    for (const edit::HelixCurve &c : fit.fitting)
        s.radii.push_back(c.radius_mm);
    const std::string system = tracklib::display_system_name(system_name);
    if (!fit.has_curves) {
        s.note = i18n::tr("helix-no-curves", {{"system", system}});
        s.blocking = true;
        return s;
    }
    if (fit.fitting.empty()) {
        s.note = i18n::tr("helix-no-fit", {{"system", system},
                                           {"w", i18n::fmt_decimal(fit.board_width_mm, 0)},
                                           {"d", i18n::fmt_decimal(fit.board_depth_mm, 0)}});
        s.blocking = true;
        return s;
    }
    // A curve within 1 mm of the radius asked for is taken, otherwise the offered one. The second
    // search compares exactly, so the offered radius has to be one of the fitting ones: shown is
    // dereferenced right after.
    const edit::HelixCurve *shown = nullptr;
    if (const std::optional<double> asked = tv::number(params, "radius"))
        for (const edit::HelixCurve &c : fit.fitting)
            if (std::abs(c.radius_mm - *asked) < 1)
                shown = &c;
    if (!shown)
        for (const edit::HelixCurve &c : fit.fitting)
            if (c.radius_mm == fit.offered_mm())
                shown = &c;
    s.radius = shown->radius_mm;
    // The margin keeps rounding from flagging a grade equal to the limit. The note is a warning
    // here, so blocking stays false.
    if (shown->grade_pct > fit.max_grade_pct + 1e-9)
        s.note = i18n::tr(shown == fit.widest() ? "helix-steep-widest" : "helix-steep",
                          {{"r", radius_text(shown->radius_mm)},
                           {"g", i18n::fmt_decimal(shown->grade_pct, 1)},
                           {"max", i18n::fmt_decimal(fit.max_grade_pct, 1)},
                           {"system", system}});
    return s;
}

edit::ApplyTemplate helix_command(const Editor &ed, const json::Value &params) {
    edit::ApplyTemplate cmd;
    cmd.generator = "helix";
    cmd.params = params;
    cmd.at = ed.canvas_state().marked_end;
    return cmd;
}

Result<edit::EditOutcome> helix_trial(const tracklib::Library &lib, Layout plan, const edit::ApplyTemplate &add) {
    // A session of its own, as the editor's lays it and names what the
    // checks then find: the same words, counted the same way.
    edit::EditSession trial(lib, std::move(plan));
    return trial.apply(edit::EditCommand(add));
}

namespace {

HelixTrial trial_of(edit::ApplyTemplate add, std::uint64_t revision, Result<edit::EditOutcome> r) {
    HelixTrial t{std::move(add), revision, {}, std::nullopt};
    if (r.ok())
        t.warnings = std::move(r->warnings);
    else
        t.error = r.error();
    return t;
}

} // namespace

const HelixTrial *helix_trial_now(Editor &ed, const json::Value &params) {
    WindowsJobs &jobs = ed.windows_jobs();
    const std::uint64_t revision = ed.core_state().layout_revision;
    edit::ApplyTemplate add = helix_command(ed, params);
    // A trial is current when command and revision both match. The command holds the marked end,
    // so moving that end makes a trial stale too.
    auto of_now = [&](const edit::ApplyTemplate &a, std::uint64_t r) { return a == add && r == revision; };
    // Finished work is collected first, even when the values have changed since; the check after
    // it then passes over such a trial.
    if (jobs.helix_making)
        if (std::optional<Result<edit::EditOutcome>> made = jobs.helix_making->job->take()) {
            HelixTrialMaking m = std::move(*jobs.helix_making);
            jobs.helix_making.reset();
            jobs.helix_trial = trial_of(std::move(m.add), m.revision, std::move(*made));
        }
    if (jobs.helix_trial && of_now(jobs.helix_trial->add, jobs.helix_trial->revision))
        return &*jobs.helix_trial;
    if (!jobs.helix_off_frame) {
        jobs.helix_trial = trial_of(add, revision,
                                    helix_trial(ed.edit_session().library(), ed.layout(), add));
        return &*jobs.helix_trial;
    }
    if (!jobs.helix_making || !of_now(jobs.helix_making->add, jobs.helix_making->revision)) {
        // A trial of other values goes: its findings would be shown no more.
        HelixTrialMaking m{add, revision, nullptr};
        // The captures are evaluated here, on the calling thread, so the worker does not touch the
        // editor's session. The library is held by reference and has to outlive the job.
        m.job = std::make_unique<Job<Result<edit::EditOutcome>>>(
            "trying the helix",
            [&lib = ed.edit_session().library(), plan = edit::shared_layout(ed.edit_session()), add] {
                return helix_trial(lib, plan.layout(), add);
            },
            [&platform = ed.desktop()] { platform.wake(); });
        jobs.helix_making = std::move(m);
    }
    return nullptr;
}

} // namespace cv::gui::tools
