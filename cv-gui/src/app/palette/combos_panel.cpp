/*
 * Lists, titles, previews, places, saves and deletes track combinations for the palette. Built-in
 * suggestions are kept in the palette state for the chosen track system, while saved ones are
 * loaded from files and loaded again after a save or delete. The combined list points into both
 * stores without owning anything, so it has to be fetched again after either changes. Placing goes
 * through the editor's command path; saving and deleting work on files and the palette list.
 */
#include "app/palette/combos_panel.hpp"

#include <algorithm>
#include <system_error>

#include "app/core/editor.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::gui {

namespace {

// A built-in takes its kind from the combination and gets no file; any built-in other than the
// crossover becomes a ladder. Otherwise a non-empty file name is kept, which `delete_saved_combo`
// later compares against.
ComboEntry entry_of(edit::Combination c) {
    ComboEntry e;
    if (c.built_in)
        e.kind = *c.built_in == edit::BuiltInCombo::crossover ? ComboKind::crossover : ComboKind::ladder;
    else if (!c.file.empty())
        e.file = std::filesystem::path(c.file);
    // Moved only after the kind and file have been read from it.
    e.combination = std::move(c);
    return e;
}

std::vector<ComboEntry> entries_of(std::vector<edit::Combination> list) {
    std::vector<ComboEntry> out;
    out.reserve(list.size());
    for (edit::Combination &c : list)
        out.push_back(entry_of(std::move(c)));
    return out;
}

} // namespace

std::vector<ComboEntry> load_saved_combos() {
    return entries_of(edit::combos::load_all());
}

std::vector<const ComboEntry *> combo_list(Editor &ed) {
    PaletteState &palette = ed.palette_state();
    // Suggestions are computed on the first call and again when the palette's system differs from
    // the one they were made for.
    if (!palette.builtin_combos || palette.builtin_combos->system != palette.palette_system)
        palette.builtin_combos = BuiltinCombos{
            palette.palette_system, entries_of(edit::combos::suggestions(
                                        ed.edit_session().library(), palette.palette_system))};
    // Built-ins come first, then the saved ones. The pointers dangle once `saved_combos` is
    // reassigned or the built-ins are rebuilt.
    std::vector<const ComboEntry *> out;
    for (const ComboEntry &e : palette.builtin_combos->entries)
        out.push_back(&e);
    for (const ComboEntry &e : palette.saved_combos)
        out.push_back(&e);
    return out;
}

std::string combo_title(const ComboEntry &entry) {
    const edit::Combination &c = entry.combination;
    // The first piece's part number stands for the whole combination; the empty check is needed
    // because `front` on an empty vector is undefined.
    const std::string part = c.pieces.empty() ? std::string() : c.pieces.front().part_no;
    switch (entry.kind) {
    case ComboKind::crossover:
        return i18n::tr("combo-crossover", {{"part", part}});
    case ComboKind::ladder:
        return i18n::tr("combo-ladder", {{"part", part}});
    case ComboKind::saved:
        break;
    }
    return c.name;
}

std::vector<std::vector<Vec2>> combo_lines(const tracklib::Library &lib, const edit::Combination &c) {
    std::vector<std::vector<Vec2>> out;
    for (const edit::ComboPiece &p : c.pieces) {
        const std::optional<tracklib::ResolvedPart> found = lib.find_part(p.system, p.part_no);
        // A piece whose part or definition is not found is left out, and the rest of the preview
        // is still drawn.
        if (!found || !found->def)
            continue;
        const std::optional<tracklib::PlacedGeometry> placed =
            tracklib::place_geometry(*found->def, 0, p.x, p.y, p.heading);
        if (!placed)
            continue;
        for (const tracklib::PlacedRoad &r : placed->roads) {
            // Each road becomes a line of its own, so a piece with two roads gives two lines. The
            // reference is used only until the next `emplace_back`, which may move the vector's
            // elements.
            std::vector<Vec2> &line = out.emplace_back();
            for (const Pose &q : r.poses)
                line.push_back(q.pos);
        }
    }
    for (const edit::ComboFlex &f : c.flex) {
        const EndPose s{f.start[0], f.start[1], f.start[2], f.z_start};
        const EndPose e{f.end[0], f.end[1], f.end[2], f.z_end};
        Result<std::vector<Vec2>> shape = flex_shape::shape(s, e, f.shape);
        // A shape the model refuses still shows where the flex runs.
        out.push_back(shape.ok() ? std::move(*shape) : std::vector<Vec2>{{s.x, s.y}, {e.x, e.y}});
    }
    // Fewer than two points make no segment, so callers can rely on every line having a start and
    // an end.
    std::erase_if(out, [](const std::vector<Vec2> &l) { return l.size() < 2; });
    return out;
}

bool place_combo(Editor &ed, const ComboEntry &entry) {
    CanvasState &canvas = ed.canvas_state();
    edit::PlaceCombination cmd;
    cmd.combination = entry.combination;
    // A marked end takes precedence: only `at` is set then, and the pose is left alone. Without
    // one, the combination gets a pose with heading 0.
    if (canvas.marked_end) {
        cmd.at = canvas.marked_end;
    } else {
        Vec2 middle = ed.view_middle();
        if (!ed.layout().boards.empty())
            if (const auto b = ed.layout().boards.front().bounds())
                middle = {(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2};
        // The middle is that of the first board's bounds, so bounds from (0, 0) to (200, 100) give
        // (100, 50). With no boards, or a first board without bounds, the middle of the view
        // remains.
        cmd.pose = Pose{middle, 0};
    }
    return ed.apply(edit::EditCommand(std::move(cmd))).ok();
}

void delete_saved_combo(Editor &ed, const std::filesystem::path &file) {
    PaletteState &palette = ed.palette_state();
    // Only a file that the saved list names is removed from disk; for any other path the call just
    // reloads the list.
    const bool listed = std::any_of(palette.saved_combos.begin(), palette.saved_combos.end(),
                                    [&](const ComboEntry &e) { return e.file == file; });
    if (listed) {
        // With an error code `remove` reports a failure there instead of throwing; the reload
        // below runs either way.
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    palette.saved_combos = load_saved_combos();
}

// Both steps can fail, making the combination from the selected edges and writing it. Either
// failure puts its error in the status line and returns before the palette's list is touched.
bool save_combo(Editor &ed, const std::string &name) {
    CoreState &core = ed.core_state();
    Result<edit::Combination> made =
        edit::combos::from_selection(ed.layout(), ed.edit_session().library(), ed.layout_systems(),
                                     ed.canvas_state().selected_edges, name);
    if (!made.ok()) {
        core.status = made.error();
        return false;
    }
    Result<std::filesystem::path> written = edit::combos::save(*made);
    if (!written.ok()) {
        core.status = written.error();
        return false;
    }
    core.status = i18n::tr("combo-saved", {{"name", made->name}});
    // Replaces the whole list, so entry pointers from an earlier `combo_list` must not be used
    // after this.
    ed.palette_state().saved_combos = load_saved_combos();
    return true;
}

} // namespace cv::gui
