// The editor's side of the Orvinta link: the registries taken each frame,
// their snapshot beside the layout, the addresses followed, and the send to
// the Dispatcher with its answers. The state itself is the library's
// `ov::Link`; what is decided here is the undo steps and the status line.

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/orvinta/orvinta_link.hpp"

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/orvinta/tables.hpp"

namespace cv::gui {

namespace {

// This label also identifies the step: `take_dispatch_answers` compares the last undo label with
// it before folding. It is not translated, so the comparison holds in whatever language the editor
// runs.
constexpr std::string_view kSendStep = "Send to Dispatcher";

// A follow's copy of the plan as one "undo-edit" step, with the counts on
// the status line; nothing when no address changed.
void keep_followed(Editor &ed, ov::Followed followed) {
    if (!followed.layout)
        return;
    // The followed copy replaces the whole plan inside the session's change, so the addresses come
    // back together with one undo.
    auto changed = ed.edit_session().change(i18n::tr("undo-edit"), edit::Guard::exempt, [&](Layout &l) -> Status {
        l = std::move(*followed.layout);
        return {};
    });
    // A change that failed or altered nothing must not raise the edit count or announce counts.
    if (!changed.ok() || !*changed)
        return;
    CoreState &core = ed.core_state();
    core.edit_count += 1;
    ed.layout_changed();
    const ov::FollowCounts &c = followed.counts;
    core.status = i18n::tr("status-ov-followed",
                           {{"sensors", c.sensors}, {"switches", c.switches}, {"tables", c.tables}});
}

} // namespace

void save_ov_snapshot(OrvintaState &ov, Editor &ed) {
    const std::optional<Path> &path = ed.layout_path();
    // A plan that was never saved has no path, hence no place beside it for a snapshot.
    if (!path)
        return;
    if (Status st = ov.ov_link.layout_saved(*path); !st.ok())
        ed.core_state().status = i18n::tr("status-cannot-save",
                                          {{"path", ov::snapshot_path(*path).string()}, {"error", st.error()}});
}

void follow_orvinta(const OrvintaState &ov, Editor &ed) {
    keep_followed(ed, ov.ov_link.follow(ed.layout()));
}

void App::take_ov_registries() {
    auto taken = ov_link.take_registries(*sim_server, layout(), layout_path());
    if (!taken)
        return;
    // Raised when registries were taken, and not on the frames that return above; `ov_checklist`
    // relies on this number to notice new registries.
    ++ov_generation;
    if (taken->snapshot_error)
        status = i18n::tr("status-cannot-save", {{"path", taken->snapshot_error->first.string()},
                                                 {"error", taken->snapshot_error->second}});
    keep_followed(*this, std::move(taken->followed));
}

void ov_layout_opened(OrvintaState &ov, Editor &ed, const Path &path) {
    ov::Followed followed = ov.ov_link.layout_opened(ed.layout(), path);
    // Opening a plan counts as a new registry state as well, so a checklist cached for the
    // previous plan is not reused.
    ++ov.ov_generation;
    keep_followed(ed, std::move(followed));
}

// Starts the send and leaves the answers to `take_dispatch_answers` in later frames. A refusal by
// the link returns before an undo step is made. A send that reached nobody also returns a failure,
// but by then the step has been pushed.
Status send_to_dispatcher(OrvintaState &ov, Editor &ed, bool draw, std::optional<ov::WaitingReply> reply) {
    CoreState &core = ed.core_state();
    std::string &status = core.status;
    auto started = ov.ov_link.start_send(*ed.embedded_server(), ed.layout(), core.trains, draw, ed.desktop().now(),
                                         reply);
    if (!started.ok()) {
        const std::string error = started.error();
        // The link's own refusals read as they are; a plan the library
        // cannot send is told with its reason.
        const bool own = error == "a send to the Dispatcher is under way" ||
                         error == "the plan has no blocks yet" ||
                         error.starts_with("Orvinta is not connected");
        status = own ? error : i18n::tr("status-cannot-send", {{"error", error}});
        return fail(status);
    }
    // The step before the answers bring Orvinta's uuids into the plan.
    ed.push_undo(std::string(kSendStep));
    // Remembers the edit count of the send. As long as `edit_count` still equals it, no other
    // counted edit has come between and the answers may be folded into this step.
    ov.dispatch_step = core.edit_count;
    if (started->trains_changed)
        core.trains_dirty = true;
    if (started->reached_none) {
        // The send is over, so later answers must not be folded into its step.
        ov.dispatch_step.reset();
        status = i18n::tr("status-ov-not-connected", {{"addr", ov_address(ed)}});
        return fail(status);
    }
    return {};
}

void App::take_dispatch_answers() {
    server::SimServer &srv = *sim_server;
    // On idle frames, with no send under way and no answers queued, this avoids copying and
    // comparing the plan.
    if (!ov_link.dispatch && srv.bus_responses.empty())
        return;
    // Answers change a copy of the plan; without answers this frame only
    // the time-out can end the send, which leaves the plan alone.
    const bool answers = !srv.bus_responses.empty();
    Layout next = answers ? layout() : Layout{};
    ov::AnswersTaken taken = ov_link.take_answers(srv, next, trains, platform.now());
    if (taken.trains_changed)
        trains_dirty = true;
    // Answers that leave the plan as it was make no undo step.
    if (answers && taken.handled > 0 && next != layout()) {
        // Folded into the send's step while no other step came between,
        // so that one undo takes the whole send back.
        if (dispatch_step && *dispatch_step == edit_count && session.undo_steps() > 0) {
            // The matching count alone does not tell which step is on top; the label check keeps
            // the undo from taking back something else.
            const auto labels = session.undo_labels();
            if (labels.back() == kSendStep)
                (void)session.undo(carry_layer_flags);
        }
        // `next` was copied before the undo above, so it still holds what earlier answers brought,
        // and setting it loses nothing. Example: the send left the count at 7; the first answers
        // undo that step, put a new one in its place and set both numbers to 8, so answers in the
        // next frame fold again. Had another edit raised the count to 8, the answers would become
        // a step of their own and both numbers 9.
        auto changed = session.change(std::string(kSendStep), edit::Guard::exempt, [&](Layout &l) -> Status {
            l = std::move(next);
            return {};
        });
        if (changed.ok()) {
            edit_count += 1;
            dispatch_step = edit_count;
            layout_changed();
        }
    }
    // The end is handled after the plan was updated, so answers arriving in the same frame as the
    // end are still folded.
    if (taken.ended) {
        dispatch_step.reset();
        status = taken.ended->refused ? "Send to Dispatcher: some objects were refused (see the Blocks panel)"
                                      : "Sent to the Dispatcher";
    }
}

void derive_ov_blocks(const OrvintaState &ov, Editor &ed) {
    const ov::OvRegistry &registry = ov.ov_link.registry;
    (void)ed.edit_layout([&](Layout &l) {
        // Both calls run in one edit, and the tables are followed on a plan whose blocks are
        // already derived.
        ov::derive_blocks(l, registry);
        ov::follow_ov_tables(l, registry);
    });
}

void choose_ov_sensor(const OrvintaState &ov, Editor &ed, std::string_view target, std::string_view uuid) {
    const ov::OvRegistry &registry = ov.ov_link.registry;
    const ov::OvSensor *sensor = registry.sensor(uuid);
    if (!sensor)
        return;
    (void)ed.edit_layout([&](Layout &l) {
        // Blocks are derived again when the assignment succeeded, within the same edit; a refused
        // one skips that.
        if (ov::assign_ov_sensor(l, target, *sensor).ok())
            ov::derive_blocks(l, registry);
    });
}

void choose_ov_switch(const OrvintaState &ov, Editor &ed, std::string_view turnout, std::string_view uuid) {
    const ov::OvSwitch *sw = ov.ov_link.registry.switch_(uuid);
    if (!sw)
        return;
    // The edit can refuse, and its reason then goes to the status line. Unlike a sensor, a switch
    // triggers no new derivation of blocks.
    if (Status done = ed.try_edit([&](Layout &l) { return ov::assign_ov_switch(l, turnout, *sw); }); !done.ok())
        ed.core_state().status = done.error();
}

void choose_ov_table(const OrvintaState &ov, Editor &ed, std::string_view table, std::string_view uuid) {
    const ov::OvRegistry &registry = ov.ov_link.registry;
    const ov::OvTurntable *t = registry.turntable(uuid);
    if (!t)
        return;
    // Three outcomes: an error is shown as it is, an empty list says nothing, and a list of tracks
    // is reported although the assignment succeeded. For table T1 with 3 and 5 unplaced the line
    // begins "T1: track(s) [3, 5] not reached".
    auto unplaced = ed.try_edit_layout<std::vector<std::uint32_t>>(
        [&](Layout &l) { return ov::tables::assign(l, table, *t, registry); });
    std::string &status = ed.core_state().status;
    if (!unplaced.ok())
        status = unplaced.error();
    else if (!unplaced->empty())
        status = fmt::format("{}: track(s) [{}] not reached from the table (derive blocks first?)", table,
                             fmt::join(*unplaced, ", "));
}

void apply_ov_proposal(const OrvintaState &ov, Editor &ed, const ov::Proposal &proposal,
                       const ov::ProposalTicks &ticks) {
    // Declared outside the edit because the lambda fills it and the status line reads it
    // afterwards.
    std::vector<std::string> errors;
    auto done = ed.edit_layout([&](Layout &l) {
        errors = ov::apply_proposal(l, ov.ov_link.registry, proposal, ticks);
    });
    if (!done.ok())
        return;
    const auto ticked = [](const std::vector<bool> &v) { return std::count(v.begin(), v.end(), true); };
    // Counts what was ticked over the four lists, not what took effect: 2 switches and 1 sensor
    // give "applied 3 proposal(s)". With errors the number is left out and their texts are joined
    // instead.
    const auto n = ticked(ticks.switches) + ticked(ticks.sensors) + ticked(ticks.new_sections) +
                   ticked(ticks.new_points);
    ed.core_state().status = errors.empty() ? fmt::format("applied {} proposal(s)", n)
                                            : fmt::format("applied with errors: {}", fmt::join(errors, "; "));
}

bool ov_registry_known(const ov::OvRegistry &r) {
    // One non-empty list is enough, whichever it is.
    return !r.sensors.empty() || !r.blocks.empty() || !r.switches.empty() || !r.locomotives.empty() ||
           !r.cars.empty() || !r.trains.empty() || !r.turntables.empty();
}

std::string ov_counts_text(const ov::ChecklistCounts &counts) {
    std::string out;
    for (const auto &[kind, c] : counts) {
        // The message key is made from the kind; a kind without a translation appears under its
        // raw name. A pair of 3 and 5 reads "3/5", and a comma goes before each entry but the
        // first.
        const std::string key = "ov-count-" + kind;
        out += fmt::format("{}{} {}/{}", out.empty() ? "" : ", ",
                           i18n::has_message(key) ? i18n::tr(key) : kind, c.first, c.second);
    }
    return out;
}

// A row with a target still counts as open while it carries a problem.
bool ov_row_done(const ov::SensorRow &row) { return row.target && !row.problem; }
// A table that is assigned but has entries in `missing` is not done.
bool ov_row_done(const ov::TurntableRow &row) { return row.table && row.missing.empty(); }

// The list is rebuilt when the registry generation, the layout revision or the trains differ from
// those it was made with. The registry itself is not compared, so code that changes it must raise
// `ov_generation`, or the old list stays. The reference points into `ov` and its content is
// replaced by the next rebuild.
const OvChecklistCache &ov_checklist(OrvintaState &ov, const CoreState &core, const Layout &layout) {
    OvChecklistCache *c = ov.ov_checklist_cache ? &*ov.ov_checklist_cache : nullptr;
    if (!c || c->registry_generation != ov.ov_generation || c->layout_revision != core.layout_revision ||
        c->trains != core.trains) {
        OvChecklistCache fresh;
        fresh.registry_generation = ov.ov_generation;
        fresh.layout_revision = core.layout_revision;
        // Trains are kept as a copy and compared by value, so changing them needs no counter.
        fresh.trains = core.trains;
        fresh.list = ov::ov_checklist(ov.ov_link.registry, layout, &core.trains);
        fresh.counts = fresh.list.counts();
        ov.ov_checklist_cache = std::move(fresh);
    }
    return *ov.ov_checklist_cache;
}

void select_ov_target(CanvasState &canvas, const Layout &layout, Selection::Kind kind, const std::string &id) {
    // An id that names no section is selected as a point sensor, so callers may pass Section
    // without checking first.
    if (kind == Selection::Kind::Section && !section_by_id(layout, id))
        kind = Selection::Kind::PointSensor;
    canvas.selected_edges.clear();
    // Reset before filling, so that no index or position of the former selection remains beside
    // the new id.
    canvas.selection = Selection{};
    canvas.selection.kind = kind;
    canvas.selection.id = id;
}

} // namespace cv::gui
