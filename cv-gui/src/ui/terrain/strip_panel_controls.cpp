// The row of controls above the section strip's plot, one function per
// kind of line, then the picked point's fields and the hint. Whatever
// replaces the strip's held points goes back through the `StripEdit` slot;
// a profile's frame flag and a board edge's free stretches are applied here.

#include "ui/terrain/strip_panel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/windows/substructure_edit.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// Draws the row afresh each frame and answers clicks in the same pass. strip_controls picks the
// function for the target's kind, then runs picked_point on the same slot, so a later write
// replaces an earlier one. A slot holding an empty list means release, while a slot left alone
// means no change. What is picked (top or foot, a stretch, a point) lives in the editor's
// StripState between frames and decides which controls appear. Handlers edit copies, because the
// layout and the point list are read-only here.
void title(const std::string &text) {
    style::FontScope font(style::Family::Semibold, style::kBody);
    ui::text("strip-title", text);
}

// A small button under `key`, its hover text `tip`.
bool small_button(const std::string &text, std::string_view key, const std::string &tip) {
    const bool clicked = ImGui::SmallButton(ui::label(text, key).c_str());
    // The hover test refers to the last item drawn, so it has to follow the button directly. The
    // text goes through "%s" so that a percent sign in a translation is not read as a format.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
    ui::probe_item(key, text, {}, tip);
    return clicked;
}

// Continues the current row. Callers number their keys, since several warnings can stand side by
// side.
void warning(std::string_view key, const std::string &text, ImU32 colour) {
    ImGui::SameLine();
    ui::text(key, text, ImGui::ColorConvertU32ToFloat4(colour));
}

// The slot emptied of points: the line follows what lies under it again.
void release(StripEdit &edit) {
    // The optional is filled with an empty vector; resetting it instead would lose the release.
    edit = std::pair{std::vector<ProfilePoint>{}, i18n::tr("strip-release")};
}

// Works with a missing profile too: the title falls back to a general name, the flag shows
// unticked and the hold button is still offered.
void profile_controls(Editor &ed, std::size_t index, const SectionView &view, StripEdit &edit,
                      ImU32 warning_colour) {
    const Layout &l = ed.layout();
    // Null without terrain or with an index past the end, so each later use of `prof` is guarded.
    const Profile *prof =
        l.terrain && index < l.terrain->profiles.size() ? &l.terrain->profiles[index] : nullptr;
    title(prof && !prof->name.empty() ? prof->name : i18n::tr("strip-profile"));
    ImGui::SameLine();
    bool frame = prof && prof->frame;
    // The checkbox stands before `prof` in the condition so that it is drawn either way; with no
    // profile a click changes nothing.
    if (ui::checkbox(i18n::tr("terrain-profile-frame"), "strip-frame", frame,
                     i18n::tr("terrain-profile-frame-tip")) &&
        prof) {
        // The command carries a whole terrain, so the stored one is copied, one flag is changed
        // and the copy is moved into the command's Terrain base.
        Terrain t = *l.terrain;
        t.profiles[index].frame = frame;
        edit::SetTerrain cmd;
        static_cast<Terrain &>(cmd) = std::move(t);
        (void)ed.apply(edit::EditCommand(std::move(cmd)));
        return; // the profile read above may be gone with the old layout
    }
    ImGui::SameLine();
    // Held heights offer release and an empty list offers hold, so the two buttons never show
    // together.
    if (prof && !prof->heights.empty()) {
        if (small_button(i18n::tr("strip-release"), "strip-release", i18n::tr("strip-release-tip")))
            release(edit);
    } else if (small_button(i18n::tr("strip-hold"), "strip-hold", i18n::tr("strip-hold-tip"))) {
        edit = std::pair{hold_points(view.base.ground, view.length), i18n::tr("strip-hold")};
    }
    if (l.terrain) {
        std::size_t k = 0;
        for (const std::string &text : profile_conflict_texts(*l.terrain, index))
            warning(fmt::format("strip-conflict-{}", k++), text, warning_colour);
    }
    // The counter sits outside both loops so that keys run on across frames: two issues in the
    // first frame and one in the second give 0, 1 and 2. Restarting it for each frame would repeat
    // keys.
    std::size_t k = 0;
    for (const edit::TerrainFrame &f : view.frames)
        for (const edit::FrameIssue &issue : f.issues)
            warning(fmt::format("strip-frame-warning-{}", k++), frame_problem_text(f.name, issue),
                    warning_colour);
}

// `points` and `view` were made before this row is drawn, so a click on top or foot changes only
// the state here, not what the rest of the call reads.
void wall_controls(Editor &ed, const SectionView &view, StripEdit &edit,
                   const std::vector<ProfilePoint> &points) {
    StripState &st = ed.terrain_state().strip;
    title(i18n::tr("strip-wall"));
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("strip-wall-top"), "strip-wall-top").c_str(), !st.wall_foot))
        st.wall_foot = false;
    // Read after the click is handled, so the probe reports the new choice in the same frame.
    ui::probe_item("strip-wall-top", i18n::tr("strip-wall-top"), st.wall_foot ? "" : "selected");
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("strip-wall-foot"), "strip-wall-foot").c_str(), st.wall_foot))
        st.wall_foot = true;
    ui::probe_item("strip-wall-foot", i18n::tr("strip-wall-foot"), st.wall_foot ? "selected" : "");
    if (!view.track_beside.empty()) {
        ImGui::SameLine();
        // The line on the track's side takes its heights: a wall that holds
        // the track up has its top there, one beside a cutting its foot.
        // The strip turns to that line, so that it shows what was set.
        if (small_button(i18n::tr("strip-from-track"), "strip-from-track", i18n::tr("strip-from-track-tip"))) {
            st.wall_foot = !view.track_beside_top;
            edit = std::pair{track_beside_points(view.track_beside), i18n::tr("strip-from-track")};
        }
    }
    if (!points.empty()) {
        ImGui::SameLine();
        if (small_button(i18n::tr("strip-release"), "strip-release", i18n::tr("strip-wall-release-tip")))
            release(edit);
    }
}

void road_controls(Editor &ed, std::size_t index, StripEdit &edit) {
    const Layout &l = ed.layout();
    title(i18n::tr("strip-road"));
    const Road *road = l.terrain && index < l.terrain->roads.size() ? &l.terrain->roads[index] : nullptr;
    // Heights are optional for each point: {none, 42, none} offers release, while an empty list or
    // one of unset entries does not.
    if (road && std::any_of(road->heights.begin(), road->heights.end(),
                            [](const std::optional<double> &h) { return h.has_value(); })) {
        ImGui::SameLine();
        if (small_button(i18n::tr("strip-release"), "strip-release", i18n::tr("strip-road-release-tip")))
            release(edit);
    }
}

void edge_controls(Editor &ed, const BoardEdge &e, StripEdit &edit, bool from_corners) {
    const Layout &l = ed.layout();
    StripState &st = ed.terrain_state().strip;
    const Board *b = e.board < l.boards.size() ? &l.boards[e.board] : nullptr;
    // At least 1, because n is the divisor in the steps below; a missing board or an empty outline
    // would otherwise divide by zero.
    const std::size_t n = std::max<std::size_t>(b ? b->outline.size() : 1, 1);
    const std::string name = b && !b->name.empty() ? b->name : std::to_string(e.board + 1);
    title(i18n::tr("strip-edge-side",
                   {{"name", name}, {"side", std::to_string(e.side + 1)}, {"n", std::to_string(n)}}));
    ImGui::SameLine();
    // Adding n before subtracting keeps the unsigned value from wrapping below zero: with four
    // sides, side 0 gives (4 + 0 - 1) % 4 = 3. The inner remainder brings a side number beyond the
    // outline back into range.
    if (small_button("\xE2\x97\x80", "strip-prev", i18n::tr("strip-edge-prev")))
        st.set_target(BoardEdge{e.board, (n + e.side % n - 1) % n});
    ImGui::SameLine();
    if (small_button("\xE2\x96\xB6", "strip-next", i18n::tr("strip-edge-next")))
        st.set_target(BoardEdge{e.board, (e.side + 1) % n});
    if (st.stretch_picked && b) {
        ImGui::SameLine();
        ImGui::TextDisabled("|");
        ImGui::SameLine();
        ui::text("strip-span", i18n::tr("strip-span", {{"from", i18n::fmt_decimal(st.stretch_from, 0)},
                                                       {"to", i18n::fmt_decimal(st.stretch_to, 0)}}));
        ImGui::SameLine();
        // Both answers are collected first, so both buttons are drawn before either one is acted
        // on.
        const bool follows =
            small_button(i18n::tr("strip-span-free"), "strip-span-free", i18n::tr("strip-span-free-tip"));
        ImGui::SameLine();
        const bool held = small_button(i18n::tr("strip-span-held"), "strip-span-held", {});
        if (follows || held) {
            Board copy = *b;
            // An edge without its own profile gets its height from the corners. That shape is
            // written out as points and free spans first, and the corner fields are then cleared
            // so that only one description remains.
            if (copy.edge_profile.empty()) {
                const CornerProfile cp = corner_profile(copy);
                copy.edge_profile = cp.points;
                copy.free_spans.insert(copy.free_spans.end(), cp.free_spans.begin(), cp.free_spans.end());
                copy.free_sides.clear();
                copy.edge_z_mm.clear();
            }
            // The stretch is cut out for both buttons and added back whole only for following.
            // With 400 to 600 picked, following therefore ends with {400, 600} as one span,
            // without doubling a span already there.
            copy.free_spans = cut_stretch(copy.free_spans, st.stretch_from, st.stretch_to);
            if (follows)
                copy.free_spans.push_back({st.stretch_from, st.stretch_to});
            (void)ed.apply(edit::EditCommand(edit::UpdateBoard{e.board, std::move(copy)}));
            st.stretch_picked = false;
        }
    }
    // Hands back the same empty list as a release, but under its own undo label.
    if (!from_corners) {
        ImGui::SameLine();
        if (small_button(i18n::tr("strip-edge-corners"), "strip-edge-corners",
                         i18n::tr("strip-edge-corners-tip")))
            edit = std::pair{std::vector<ProfilePoint>{}, i18n::tr("strip-edge-corners")};
    }
}

// The picked point's place along the line and its height, and its removal.
// A road's points are its own corners, held or not one by one: they have
// no fields here (Alt-click lets one go).
void picked_point(Editor &ed, const StripTarget &target, const SectionView &view, StripEdit &edit,
                  const std::vector<ProfilePoint> &points) {
    StripState &st = ed.terrain_state().strip;
    // The selection can outlive the point it named, so the index is checked against the current
    // list before it is used below.
    if (!st.point_selected || st.selected_point >= points.size() || strip_kind(target) == StripKind::Road)
        return;
    ImGui::SameLine();
    const ProfilePoint &pt = points[st.selected_point];
    // The field counts from the start of the allowed range: a point at 1250 with a start of 1000
    // shows 250, and the start is added again on writing.
    const AtField at = at_field(target, view, pt.at_mm);
    double along = at.at - at.start;
    // Never negative, since std::clamp needs its lower bound not to exceed the upper one.
    const double span = std::max(at.end - at.start, 0.0);
    ImGui::TextUnformatted(i18n::tr("strip-at").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    ImGui::BeginDisabled(!at.movable);
    // Numbers in the language's own way, typed or dragged.
    const auto tenths = [](double v) { return i18n::fmt_decimal(v, 1); };
    // The fields themselves are left practically unbounded; the limits are applied when the value
    // is written. For a double, lowest() is the most negative number, whereas min() is a tiny
    // positive one.
    constexpr double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    // The finite test runs after the field has written `along`, and it matters because NaN would
    // pass through std::clamp unchanged.
    const bool moved =
        ui::number_field("strip-at", along, lowest, highest, 1.0f, tenths, " mm") && std::isfinite(along);
    ImGui::EndDisabled();
    ui::probe_item("strip-at", i18n::fmt_decimal(along, 1), at.movable ? "" : "disabled");
    ImGui::SameLine();
    double h = pt.height_mm;
    ImGui::SetNextItemWidth(90);
    const bool raised =
        ui::number_field("strip-height", h, lowest, highest, 0.5f, tenths, " mm") && std::isfinite(h);
    if (moved || raised) {
        std::vector<ProfilePoint> copy = points;
        // Only the field that was touched is clamped and written; the other keeps its stored value
        // exactly. With a span of 800, typing -20 gives the start and 900 gives the end.
        copy[st.selected_point] = ProfilePoint{moved ? at.start + std::clamp(along, 0.0, span) : pt.at_mm,
                                               raised ? std::clamp(h, -1000.0, 3000.0) : pt.height_mm};
        edit = std::pair{std::move(copy), i18n::tr("strip-set")};
    }
    ImGui::SameLine();
    if (ImGui::SmallButton(ui::label(i18n::tr("strip-remove"), "strip-remove").c_str())) {
        std::vector<ProfilePoint> copy = points;
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(st.selected_point));
        // After the erase the same index would name the next point, or none at all, so the
        // selection is dropped.
        st.point_selected = false;
        edit = std::pair{std::move(copy), i18n::tr("strip-remove")};
    }
}

} // namespace

void strip_controls(Editor &ed, const StripTarget &target, const SectionView &view,
                    StripEdit &edit, std::uint32_t warning_colour,
                    const std::vector<ProfilePoint> &points, bool from_corners) {
    const std::size_t index = strip_index(target);
    switch (strip_kind(target)) {
    case StripKind::Profile:
        profile_controls(ed, index, view, edit, warning_colour);
        break;
    case StripKind::Wall:
        wall_controls(ed, view, edit, points);
        break;
    case StripKind::Road:
        road_controls(ed, index, edit);
        break;
    case StripKind::Edge:
        // std::get throws if the variant holds another kind, so it belongs inside this case.
        edge_controls(ed, std::get<BoardEdge>(target), edit, from_corners);
        break;
    }
    picked_point(ed, target, view, edit, points);
    // No SameLine comes before it, so the hint starts a line of its own below the controls.
    ImGui::TextWrapped(
        "%s", i18n::tr(strip_kind(target) == StripKind::Road ? "strip-road-hint" : "strip-hint").c_str());
}

} // namespace cv::gui
