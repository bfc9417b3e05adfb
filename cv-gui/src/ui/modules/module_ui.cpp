/*
 * Draws the inspector of the module a board belongs to: heading buttons, name, board fields, plate
 * and joint grids, and the section on standard and exchange, along with the diagram shown in the
 * profile tooltips. The plate and norm rows write into a working copy and raise a flag; once the
 * widgets are drawn, a command is built from the module and its working copy and applied through
 * the editor. Each apply replaces the layout, so the inspector draws from copies and looks the
 * module up again for its last section.
 */
#include "ui/modules/module_ui.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app.hpp"
#include "app/modules/plate_diagram.hpp"
#include "app/windows/rule_sets.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/rules.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/modules/module_plates_ui.hpp"
#include "ui/plan_objects/shape_panel.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/windows/rules_window.hpp"

namespace cv::gui::modules {

namespace {

namespace mods = edit::modules;

constexpr char32_t kIconClose = 0xE4F6, kIconTrash = 0xE4A6, kIconCopy = 0xE1CA,
                   kIconTurn = 0xE036;

// Looked up on each call, so a switch between dark and light takes effect with the next text
// drawn.
const ImVec4 &weak() {
    return style::theme(ui::context().dark).weak_text;
}

// Refers to the item submitted last, so it has to follow its widget directly. The "%s" keeps a
// percent sign in the text from being read as a format.
void tip(const std::string &text) {
    if (!text.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text.c_str());
}

void strong(const std::string &key, const std::string &text) {
    style::FontScope semibold(style::Family::Semibold, style::kBody);
    ui::text(key, text);
}

// A small button showing one icon glyph; the hover text in the body font.
bool icon_button(char32_t glyph, float size, const std::string &key, const std::string &hover) {
    bool clicked = false;
    {
        style::FontScope icons(style::Family::Icons, size);
        clicked = ImGui::SmallButton(ui::label(style::icon(glyph), key).c_str());
    }
    tip(hover);
    ui::probe_item(key, style::icon(glyph), {}, hover);
    return clicked;
}

// Measured with the icon font at the button's size, since the glyph's width depends on both.
// SmallButton drops only the vertical frame padding, so the horizontal padding counts twice, once
// for each side.
float icon_button_width(char32_t glyph, float size) {
    style::FontScope icons(style::Family::Icons, size);
    return ImGui::CalcTextSize(style::icon(glyph).c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

// Fills the label column and leaves the cursor in the second one, where the caller's next widget
// goes. It needs an open table.
void row(const std::string &key, const std::string &text, const std::string &hover = {}) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ui::text(key + "-label", text);
    tip(hover);
    ImGui::TableNextColumn();
}

std::string profile_entry_text(const mods::PlateProfile &p) {
    // Without a standard the name stands alone, with no leading space.
    return p.standard.empty() ? p.name : p.standard + " " + p.name;
}

// One entry per known profile, "standard name", the one named `current`
// shown selected and its tooltip on hover; the name chosen, if any.
std::optional<std::string> profile_entries(const std::string &key, std::string_view current) {
    // Returned rather than written in place: `current` may view the very string the caller is
    // about to overwrite, and it is still compared with the entries that follow.
    std::optional<std::string> chosen;
    for (const mods::PlateProfile &p : mods::profiles()) {
        if (ui::selectable(profile_entry_text(p), key + ":" + p.name, current == p.name))
            chosen = p.name;
        if (ImGui::IsItemHovered())
            profile_tooltip(p);
    }
    return chosen;
}

std::string width_text(const EndPlate &p) {
    // The straight distance between the plate's ends: (0, 0) to (300, 400) reads "500 mm".
    const Vec2 d = p.b - p.a;
    return i18n::fmt_decimal(std::hypot(d.x, d.y), 0) + " mm";
}

// Asks about the last item only, so it must be called right after a cell's text and before the
// next cell draws its own.
bool cell_hovered() {
    return ImGui::IsItemHovered();
}

// A new row's name and width cells, keyed "<kind>-name:<n>" and
// "<kind>-width:<n>" (a plate's name in the strong face); true while the
// pointer rests on either.
bool name_and_width_cells(std::string_view kind, const std::string &n, const EndPlate &plate) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    const std::string name_key = fmt::format("{}-name:{}", kind, n);
    if (kind == "plate")
        strong(name_key, plate.name);
    else
        ui::text(name_key, plate.name);
    // Saved now, because the width text below becomes the last item and the name's hover could no
    // longer be asked for.
    bool over = cell_hovered();
    ImGui::TableNextColumn();
    ui::text(fmt::format("{}-width:{}", kind, n), width_text(plate));
    return over || cell_hovered();
}

} // namespace

// ---- profile and side ---------------------------------------------------------

void profile_tooltip(const mods::PlateProfile &profile) {
    ImGui::BeginTooltip();
    ui::text("profile-tip-note", profile.note);
    // The diagram reserves its area with a dummy item, so the tooltip window grows to hold it.
    plate_diagram(profile.name, 260);
    ImGui::EndTooltip();
}

void own_profile_tooltip() {
    ImGui::BeginTooltip();
    ui::text("profile-tip-own", i18n::tr("wiz-module-own-tip"));
    // The empty name is the value profile_list keeps for the choice of an own profile.
    plate_diagram({}, 260);
    ImGui::EndTooltip();
}

// The profile string alone carries the state: empty follows the module's standard, a known name is
// shown in the combo, and any other text is an own profile edited in a text field. forced_own
// gives the text field whatever the string holds. `module` is only read for its id and standard;
// the edit goes into `plate`, and `changed` is raised but never cleared.
void plate_profile_field(const Module &module, EndPlate &plate, std::size_t index, bool forced_own,
                         bool &changed) {
    const std::string own = i18n::tr("mod-profile-own");
    // The id and the plate's index keep the widget keys apart between rows and between modules.
    const std::string salt = fmt::format("{}:{}", module.id, index);
    if (forced_own || (!plate.profile.empty() && !mods::profile_by_name(plate.profile))) {
        // Committing an empty text makes the profile empty again, so unless forced_own is set the
        // combo is back in the next frame.
        if (auto typed = ui::committed_text_field("plate-own:" + salt, plate.profile, own, 120)) {
            plate.profile = std::move(*typed);
            changed = true;
        }
        return;
    }
    const std::string by_module = i18n::tr(
        "mod-profile-default",
        {{"p", module.standard.empty() ? i18n::tr("mod-profile-none") : module.standard}});
    const std::string face = plate.profile.empty() ? by_module : plate.profile;
    const std::string key = "plate-profile:" + salt;
    ImGui::SetNextItemWidth(120);
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    ui::probe_item(key, face, open ? "open" : "");
    // EndCombo may only be called when BeginCombo returned true, hence the return here and not a
    // jump to the end.
    if (!open)
        return;
    if (ui::selectable(by_module, key + ":module", plate.profile.empty())) {
        plate.profile.clear();
        changed = true;
    }
    if (auto name = profile_entries(key, plate.profile)) {
        plate.profile = std::move(*name);
        changed = true;
    }
    if (ui::selectable(own, key + ":own", false, i18n::tr("mod-profile-own-tip"))) {
        // The translated label itself is stored. As long as no known profile bears that name, the
        // next frame takes the branch above and shows it in a text field, ready to be overwritten.
        plate.profile = own;
        changed = true;
    }
    ImGui::EndCombo();
}

void plate_side_field(const Module &module, EndPlate &plate, std::size_t index, bool &changed) {
    const std::string key = fmt::format("plate-side:{}:{}", module.id, index);
    // `plate` comes from the working copy, so a profile picked in the cell before this one already
    // decides here, within the same frame. An unknown or symmetric profile has no side to choose.
    const mods::PlateProfile *p = mods::profile_by_name(mods::plate_profile_name(module, plate));
    if (!p || p->symmetric) {
        // The empty text still puts an item under this key into the cell.
        ui::text(key, "");
        return;
    }
    // Unset is an entry like the other two, so the loop below finds a caption for a plate without
    // a side as well.
    const std::pair<std::optional<PlateSide>, const char *> sides[] = {
        {std::nullopt, "mod-side-unset"},
        {PlateSide::left, "mod-side-left"},
        {PlateSide::right, "mod-side-right"}};
    std::string face;
    for (const auto &[side, text] : sides)
        if (side == plate.side)
            face = i18n::tr(text);
    ImGui::SetNextItemWidth(70);
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    const std::string hover = i18n::tr("mod-side-tip");
    tip(hover);
    ui::probe_item(key, face, open ? "open" : "", hover);
    if (!open)
        return;
    for (const auto &[side, text] : sides)
        if (ui::selectable(i18n::tr(text), key + ":" + text, side == plate.side)) {
            plate.side = side;
            changed = true;
        }
    ImGui::EndCombo();
}

// An empty `chosen` means an own profile and marks the last entry as selected; a click on that
// entry clears the string.
void profile_list(std::string &chosen) {
    if (auto name = profile_entries("profile-list", chosen))
        chosen = std::move(*name);
    if (ui::selectable(i18n::tr("wiz-module-own"), "profile-list:own", chosen.empty()))
        chosen.clear();
    if (ImGui::IsItemHovered())
        own_profile_tooltip();
}

// ---- the plate grids ------------------------------------------------------------

void plate_rows(const Module &module, Module &working, const PlateListing &listing, bool &changed,
                std::optional<std::size_t> &remove, std::optional<std::string> &hovered) {
    const std::string remove_tip = i18n::tr("mod-plate-remove");
    for (std::size_t i : listing.transitions) {
        if (i >= working.plates.size())
            continue;
        EndPlate &plate = working.plates[i];
        const std::string n = std::to_string(i);
        bool over = name_and_width_cells("plate", n, plate);
        ImGui::TableNextColumn();
        // Indexed by plate, not by row: with transitions {0, 3} the second row reads counts[3].
        const std::size_t count = listing.counts[i];
        ui::text("plate-tracks:" + n, i18n::tr("mod-plate-tracks", {{"n", static_cast<double>(count)}}),
                 count == 0 ? std::optional(weak()) : std::nullopt);
        over = over || cell_hovered();
        if (over)
            hovered = plate.name;
        // These two cells bring the row from four to six; module_inspector opens the table with
        // the matching number of columns.
        if (listing.has_standard) {
            ImGui::TableNextColumn();
            plate_profile_field(module, plate, i, false, changed);
            ImGui::TableNextColumn();
            plate_side_field(module, plate, i, changed);
        }
        ImGui::TableNextColumn();
        // Only noted. Erasing the plate here would shift the ones behind it, and the remaining
        // indices of the listing would then name the wrong plates.
        if (icon_button(kIconClose, 12, "plate-remove:" + n, remove_tip))
            remove = i;
    }
}

void joint_rows(const Module &module, Module &working, const PlateListing &listing, bool &changed,
                std::optional<std::string> &hovered) {
    for (std::size_t i : listing.joints) {
        if (i >= working.plates.size())
            continue;
        EndPlate &plate = working.plates[i];
        if (name_and_width_cells("joint", std::to_string(i), plate))
            hovered = plate.name;
        ImGui::TableNextColumn();
        // A joint passes forced_own, so its profile is edited as free text even when it matches a
        // known name. Without a standard the cell stays empty.
        if (listing.has_standard)
            plate_profile_field(module, plate, i, true, changed);
    }
}

// ---- standard and exchange ------------------------------------------------------

void module_norm_rows(const Module &module, Module &working, bool &changed) {
    const std::string &id = module.id;
    row("mod-owner", i18n::tr("mod-owner"));
    if (auto owner = ui::committed_text_field("module-owner:" + id, module.owner, {}, 150)) {
        working.owner = std::move(*owner);
        changed = true;
    }

    row("mod-standard", i18n::tr("mod-standard"), i18n::tr("mod-standard-tip"));
    const bool builtin = mods::profile_by_name(module.standard) != nullptr;
    const bool own = !module.standard.empty() && !builtin;
    const std::string none = i18n::tr("mod-standard-none");
    const std::string key = "module-standard:" + id;
    ImGui::SetNextItemWidth(150);
    const std::string face = module.standard.empty() ? none : module.standard;
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    ui::probe_item(key, face, open ? "open" : "");
    if (open) {
        if (ui::selectable(none, key + ":none", module.standard.empty())) {
            working.standard.clear();
            changed = true;
        }
        if (auto name = profile_entries(key, module.standard)) {
            working.standard = std::move(*name);
            changed = true;
        }
        if (ui::selectable(i18n::tr("mod-standard-own"), key + ":own", own)) {
            // Picking the own entry again must not replace a name already typed, so the label is
            // written only when switching over from none or a built-in standard.
            if (!own)
                working.standard = i18n::tr("mod-standard-own");
            changed = true;
        }
        ImGui::EndCombo();
    }
    // `own` was worked out before the combo, so after a switch the field appears in the next
    // frame. The first of the two column steps leaves the label cell empty.
    if (own) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        if (auto typed = ui::committed_text_field("module-standard-own:" + id, module.standard, {}, 150)) {
            working.standard = std::move(*typed);
            changed = true;
        }
    }

    row("mod-rail-height", i18n::tr("mod-rail-height"));
    // An unset height is shown as 0, and 0 is stored as unset again, so a real height of zero
    // cannot be recorded.
    double height = working.rail_height_mm.value_or(0);
    if (ui::number_field("module-rail-height:" + id, height, 0, 2000, 1.0f,
                         [](double v) { return i18n::fmt_decimal(v, 0); }, " mm",
                         i18n::tr("mod-rail-height-tip"))) {
        working.rail_height_mm = height > 0 ? std::optional(height) : std::nullopt;
        changed = true;
    }
}

// `module` must not refer into the editor's layout: the apply below replaces that layout, and the
// rule set choice and the export still read `module` afterwards.
void module_norm_section(App &ed, const Module &module) {
    Module working = module;
    bool changed = false;
    shapes::grid("module-norm-grid:" + module.id, [&] { module_norm_rows(module, working, changed); });
    if (changed)
        if (auto cmd = norm_edit_command(module, std::move(working)))
            (void)ed.apply(std::move(*cmd));

    ImGui::AlignTextToFramePadding();
    ui::text("mod-rules", i18n::tr("mod-rules"));
    tip(i18n::tr("mod-rules-tip"));
    ui::beside_if_fits(160);
    rules::module_rule_set_choice(ed, module,
                                     rules::shown_rule_sets(edit::drc::rule_sets(ed.layout())));

    if (ui::button(i18n::tr("mod-export"), "mod-export", i18n::tr("mod-export-tip")))
        export_module(ed, module.id);
}

// ---- membership, the menu, the heading buttons ------------------------------------

void make_module_row(App &ed, std::size_t board) {
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("mod-make"), "mod-make", i18n::tr("mod-make-tip"))) {
        (void)ed.apply(make_module_command(ed.layout(), board));
        // The layout has just been replaced, so the combo waits for the next frame.
        return;
    }
    if (ed.layout().modules.empty())
        return;
    ImGui::SameLine();
    const std::string key = fmt::format("board-module:{}", board);
    const std::string face = i18n::tr("mod-add-to");
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    ui::probe_item(key, face, open ? "open" : "");
    if (!open)
        return;
    // `modules` refers into the layout, which the apply would replace in the middle of the list.
    // The id is therefore copied out and used only after the combo is closed.
    std::optional<std::string> chosen;
    const std::vector<Module> &modules = ed.layout().modules;
    // The entries are keyed by position, as two modules may bear the same name.
    for (std::size_t k = 0; k < modules.size(); ++k)
        if (ui::selectable(modules[k].name, fmt::format("{}:{}", key, k), false))
            chosen = modules[k].id;
    ImGui::EndCombo();
    if (chosen)
        (void)ed.apply(assign_board_command(board, std::move(*chosen)));
}

void module_menu(bool &deleted, App &ed, const Module &module, std::size_t board_count,
                 std::size_t board) {
    // The last argument of the command says whether the track is kept. The apply stands left of
    // the `||` so that it runs in any case, while a `deleted` already true stays true even if this
    // command fails.
    if (ui::selectable(i18n::tr("mod-delete-with-track"), "mod-delete-with-track", false))
        deleted = ed.apply(delete_module_command(ed.layout(), module.id, false)).ok() || deleted;
    if (ui::selectable(i18n::tr("mod-delete-keep-track"), "mod-delete-keep-track", false))
        deleted = ed.apply(delete_module_command(ed.layout(), module.id, true)).ok() || deleted;
    // With a single board the entries below would leave the module without any.
    if (board_count < 2)
        return;
    ImGui::Separator();
    // Does not count as deleted: the board stays in the plan and can remain selected.
    if (ui::selectable(i18n::tr("mod-board-out"), "mod-board-out", false))
        (void)ed.apply(board_out_command(board, module.id));
    // Counts as deleted although the module lives on, because the selected board is gone and its
    // index must not be used again.
    if (ui::selectable(i18n::tr("mod-board-delete"), "mod-board-delete", false))
        deleted = ed.apply(edit::EditCommand(edit::RemoveBoard{board})).ok() || deleted;
}

// Sets `deleted` when the menu removed the module or the board; the caller then has to stop
// drawing, as its board index is stale.
void module_actions(App &ed, const Module &module, bool &deleted, std::size_t board_count,
                    std::size_t board) {
    constexpr float size = 16;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Three buttons and the two gaps between them.
    const float width = icon_button_width(kIconTurn, size) + icon_button_width(kIconCopy, size) +
                        icon_button_width(kIconTrash, size) + 2 * spacing;
    // Right of the heading, or on a line of their own under a long one.
    ui::beside_if_fits(width);
    // Aligns the buttons to the right, but never moves the cursor back over the heading. With the
    // right edge at 300 and a width of 80, a cursor at 100 moves to 220 and one at 250 stays.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
    ImGui::PushID(module.id.c_str());
    // Drawn left to right: turn, copy, then the delete menu at the far right.
    if (icon_button(kIconTurn, size, "module-turn", i18n::tr("mod-turn")))
        (void)ed.apply(turn_module_command(ed.layout(), module.id));
    ImGui::SameLine();
    // Names no module: it runs the editor's general copy action, found by its key, and does
    // nothing if there is no such action.
    if (icon_button(kIconCopy, size, "module-copy", i18n::tr("act-copy")))
        if (const std::optional<Action> copy = action_by_key("act-copy"))
            (void)ed.run_clipboard_action(*copy);
    ImGui::SameLine();
    // ImGui hashes a popup's name with the id stack, so OpenPopup and BeginPopup have to stay
    // inside the same PushID scope to mean the same popup.
    if (icon_button(kIconTrash, size, "module-delete", i18n::tr("act-delete")))
        ImGui::OpenPopup("module-menu");
    if (ImGui::BeginPopup("module-menu")) {
        module_menu(deleted, ed, module, board_count, board);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void module_group_turn(Editor &ed, const std::vector<std::string> &ids) {
    constexpr float size = 16;
    ImGui::SameLine();
    // The same alignment as in module_actions, for a single button.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
                                  ImGui::GetContentRegionMax().x - icon_button_width(kIconTurn, size)));
    if (icon_button(kIconTurn, size, "module-group-turn", i18n::tr("mod-turn")))
        (void)ed.apply(turn_group_command(ed.layout(), ids));
}

// ---- the inspector ----------------------------------------------------------------

void module_inspector(App &ed, std::size_t board) {
    // This reference is for the lookups up to the listing. Code below the heading buttons may run
    // after an apply and has to call ed.layout() again.
    const Layout &l = ed.layout();
    // A stale index, or a board that belongs to no module, draws nothing.
    if (board >= l.boards.size())
        return;
    const auto found = std::find_if(l.modules.begin(), l.modules.end(),
                                    [&](const Module &m) { return m.id == l.boards[board].module; });
    if (found == l.modules.end())
        return;
    // Copies: every apply below replaces the layout.
    const Module module = *found;
    const std::vector<std::size_t> boards = mods::boards_of_module(l, module.id);
    const std::string board_name = l.boards[board].name;
    const PlateListing listing = plate_listing(l, module);

    bool deleted = false;
    {
        style::FontScope heading(style::Family::Semibold, style::kHeading);
        ImGui::AlignTextToFramePadding();
        ui::text("mod-heading", i18n::tr("mod-heading", {{"name", module.name}}));
    }
    module_actions(ed, module, deleted, boards.size(), board);
    if (deleted) {
        // The removal may have shifted the boards, so the old index could name another board or
        // none.
        ed.canvas_state().selection = Selection{};
        return;
    }

    ImGui::Dummy(ImVec2(0, 4));
    shapes::grid("module", [&] {
        row("mod-name", i18n::tr("mod-name"));
        if (auto name = ui::committed_text_field("module-name:" + module.id, module.name, {}, 150)) {
            Module renamed = module;
            renamed.name = std::move(*name);
            edit::UpdateModule cmd;
            // UpdateModule carries the module's fields in its Module part; assigning through that
            // base fills them all at once, so the fields not edited here keep their values.
            static_cast<Module &>(cmd) = std::move(renamed);
            (void)ed.apply(edit::EditCommand(std::move(cmd)));
        }
    });

    const shapes::ShapeRef shape{Selection::Kind::Board, board};
    // A module's only board needs no header of its own to tell it apart.
    if (boards.size() == 1) {
        shapes::fields_grid(ed, shape);
    } else {
        const auto at = std::find(boards.begin(), boards.end(), board);
        // The board's place within the module, counted from 1: with boards {2, 5, 7}, board 5 is
        // the second of three. Should the board be missing from the list, 1 is used.
        const double k = at == boards.end() ? 1.0 : static_cast<double>(at - boards.begin() + 1);
        const double n = static_cast<double>(boards.size());
        const std::string title =
            board_name.empty() ? i18n::tr("mod-board-k", {{"k", k}, {"n", n}})
                               : i18n::tr("mod-board-of", {{"name", board_name}, {"k", k}, {"n", n}});
        const std::string key = fmt::format("module-board:{}", board);
        const bool open =
            ImGui::CollapsingHeader(ui::label(title, key).c_str(), ImGuiTreeNodeFlags_DefaultOpen);
        ui::probe_item(key, title, open ? "open" : "");
        if (open)
            shapes::fields_grid(ed, shape);
    }

    ImGui::Dummy(ImVec2(0, 8));
    strong("mod-transitions",
           i18n::tr("mod-transitions", {{"n", static_cast<double>(listing.transitions.size())}}));
    const std::string transitions_hint = i18n::tr("mod-transitions-hint");
    ui::beside_if_fits(ImGui::CalcTextSize(transitions_hint.c_str()).x);
    ui::note("mod-transitions-hint", transitions_hint);

    // The plate grid, the joint grid and the removal all work on this one copy, so whatever
    // changes in a frame goes into a single command.
    Module working = module;
    bool changed = false;
    std::optional<std::size_t> remove;
    std::optional<std::string> hovered;
    // Has to match the cells plate_rows fills: name, width, tracks and remove, plus profile and
    // side when there is a standard.
    const int columns = listing.has_standard ? 6 : 4;
    // Six columns are wider than the inspector's first width: the grid
    // scrolls sideways rather than cut the side and remove buttons off.
    const ImGuiStyle &st = ImGui::GetStyle();
    // A table that scrolls sideways becomes a child window and would take all the height left if
    // given none. So the height is summed up: three rows with a frame height of 20, a cell padding
    // of 2 and a scrollbar of 14 give 3 * 24 + 14 + 4 = 90.
    const float grid_height = static_cast<float>(listing.transitions.size()) *
                                  (ImGui::GetFrameHeight() + st.CellPadding.y * 2) +
                              st.ScrollbarSize + st.CellPadding.y * 2;
    if (!listing.transitions.empty() &&
        ImGui::BeginTable(fmt::format("module-plates:{}:{}", module.id, columns).c_str(), columns,
                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX,
                          ImVec2(0, grid_height))) {
        plate_rows(module, working, listing, changed, remove, hovered);
        ImGui::EndTable();
    }
    if (listing.transitions.empty())
        ui::text("mod-transitions-none", i18n::tr("mod-transitions-none"), weak());
    if (listing.open_sides > 0) {
        ui::text("mod-sides-open",
                 i18n::tr("mod-sides-open", {{"n", static_cast<double>(listing.open_sides)}}), weak());
        tip(i18n::tr("mod-sides-open-tip"));
    }
    if (!listing.joints.empty()) {
        const std::string title =
            i18n::tr("mod-joints-n", {{"n", static_cast<double>(listing.joints.size())}});
        const std::string key = "module-joints:" + module.id;
        const bool open = ImGui::CollapsingHeader(ui::label(title, key).c_str());
        ui::probe_item(key, title, open ? "open" : "");
        if (open) {
            ui::text("mod-joints-tip", i18n::tr("mod-joints-tip"), weak());
            // Three columns for the name, width and profile cells of joint_rows.
            if (ImGui::BeginTable(("module-joints-grid:" + module.id).c_str(), 3,
                                  ImGuiTableFlags_SizingFixedFit)) {
                joint_rows(module, working, listing, changed, hovered);
                ImGui::EndTable();
            }
        }
    }
    // The button is drawn only if the condition before it holds. The click is kept until the grids
    // are done, and the command then works on the layout, not on the working copy.
    const bool find = (module.own_plates || listing.has_standard) &&
                      ui::button(i18n::tr("mod-find-plates"), "mod-find-plates",
                                 i18n::tr("mod-find-plates-tip"));

    // Set again in each frame the pointer rests on a row, since drawing the plan uses the
    // highlight up.
    if (hovered)
        canvas::set_highlighted_plate({module.id, *hovered});
    if (find)
        (void)ed.apply(edit::EditCommand(edit::FindPlates{module.id}));
    // The index is turned into a name only now, when no grid needs the old order any more. The
    // removal then joins the frame's other edits in one command.
    if (remove && *remove < working.plates.size()) {
        working = mods::without_plate(working, working.plates[*remove].name);
        changed = true;
    }
    if (changed)
        if (auto cmd = plate_edit_command(module, std::move(working)))
            (void)ed.apply(std::move(*cmd));

    ImGui::Dummy(ImVec2(0, 4));
    shapes::edge_section(ed, board);

    const std::string norm_key = "module-norm:" + module.id;
    const std::string norm_title = i18n::tr("mod-norm-section");
    // Applies to the next item, so it must stay directly before the header. With ImGuiCond_Once it
    // sets only the starting state, and later clicks by the user stand.
    ImGui::SetNextItemOpen(listing.has_standard, ImGuiCond_Once);
    const bool norm_open = ImGui::CollapsingHeader(ui::label(norm_title, norm_key).c_str());
    ui::probe_item(norm_key, norm_title, norm_open ? "open" : "");
    if (norm_open) {
        // The module as it stands after this frame's edits above.
        const Layout &now = ed.layout();
        const auto current = std::find_if(now.modules.begin(), now.modules.end(),
                                          [&](const Module &m) { return m.id == module.id; });
        if (current != now.modules.end()) {
            const Module copy = *current;
            module_norm_section(ed, copy);
        }
    }
}

// ---- the diagram ------------------------------------------------------------------

namespace {

// The tables below fill these fields by position, so a change of order here needs the same change
// in both of them.
struct DiagramColours {
    ImU32 fill, outline, sleeper, rail, arrow, text;
};

DiagramColours diagram_colours(bool dark) {
    if (dark)
        return {IM_COL32(64, 58, 48, 255),   IM_COL32(110, 98, 78, 255), IM_COL32(70, 58, 48, 255),
                IM_COL32(205, 208, 214, 255), IM_COL32(96, 150, 250, 255), IM_COL32(150, 155, 165, 255)};
    return {IM_COL32(232, 222, 202, 255), IM_COL32(190, 172, 140, 255), IM_COL32(120, 98, 78, 255),
            IM_COL32(70, 74, 82, 255),    IM_COL32(37, 99, 235, 255),   IM_COL32(110, 115, 125, 255)};
}

// Every channel, opacity included, halved (c·0.5 + 0.5, truncated): the
// track of a plate without standard is drawn faded.
ImU32 faded(ImU32 c) {
    ImU32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const ImU32 ch = (c >> shift) & 0xFF;
        // Each byte is handled on its own, whatever channel it holds: 255 becomes 128, 70 becomes
        // 35 and 205 becomes 103.
        out |= static_cast<ImU32>(static_cast<double>(ch) * 0.5 + 0.5) << shift;
    }
    return out;
}

// The point given is the middle of the text's lower edge: a text 40 wide and 10 high at (100, 50)
// starts at (80, 40). It is measured at `size`, not at the current font size, and is not wrapped.
void centred_text(ImDrawList *dl, float size, ImVec2 bottom_centre, ImU32 colour,
                  const std::string &text) {
    ImFont *font = ImGui::GetFont();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    dl->AddText(font, size, ImVec2(bottom_centre.x - extent.x / 2, bottom_centre.y - extent.y), colour,
                text.c_str());
}

} // namespace

void plate_diagram(std::string_view profile, float width) {
    const PlateDiagram d = plate_diagram_layout(profile, width);
    // Read before the Dummy, which reserves the area and moves the cursor past it. The drawing
    // goes straight to the draw list and takes up no layout space itself.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, static_cast<float>(d.height)));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const DiagramColours c = diagram_colours(ui::context().dark);
    const float s = static_cast<float>(d.scale);
    // Base line of the drawing, 160 diagram units below the top edge. Heights count upwards from
    // it while screen y grows downwards: at a scale of 0.5, at(100, 40) lies 50 px right of and 60
    // px below the origin.
    const float x0 = origin.x, yb = origin.y + 160 * s;
    auto at = [&](double x, double z) {
        return ImVec2(x0 + static_cast<float>(x) * s, yb - static_cast<float>(z) * s);
    };
    const ImU32 sleeper = d.standard ? c.sleeper : faded(c.sleeper);
    const ImU32 rail = d.standard ? c.rail : faded(c.rail);
    if (d.standard) {
        // Fills the shape in upright slices between neighbouring points, two triangles to a slice.
        // This also works for a top line with dips, which a convex polygon fill would get wrong.
        // Fewer than two points give no slice.
        for (std::size_t i = 1; i < d.top.size(); ++i) {
            const ImVec2 a = at(d.top[i - 1].x, d.top[i - 1].y), b = at(d.top[i].x, d.top[i].y);
            const ImVec2 fa = at(d.top[i - 1].x, 0), fb = at(d.top[i].x, 0);
            dl->AddTriangleFilled(fa, a, b, c.fill);
            dl->AddTriangleFilled(fa, b, fb, c.fill);
        }
        std::vector<ImVec2> line;
        // Up the left edge, along the top and down the right edge. The line is left open, so the
        // base gets no stroke. front() and back() need at least one point in d.top.
        line.push_back(at(d.top.front().x, 0));
        for (Vec2 p : d.top)
            line.push_back(at(p.x, p.y));
        line.push_back(at(d.top.back().x, 0));
        dl->AddPolyline(line.data(), static_cast<int>(line.size()), c.outline, ImDrawFlags_None, 1.0f);
    } else {
        // Without a standard the body is a plain block 500 units wide and 95 high. As z points up,
        // at(0, 95) is its upper left corner on screen.
        dl->AddRectFilled(at(0, 95), at(500, 0), c.fill);
        dl->AddRect(at(0, 95), at(500, 0), c.outline);
        const float y = at(0, 117).y;
        // The arrow ends 30 units short of either side of the diagram.
        const float l = x0 + 30 * s, r = x0 + width - 30 * s;
        dl->AddLine(ImVec2(l, y), ImVec2(r, y), c.arrow, 1.5f);
        // One pass for each barb, below and above the shaft. The barbs are 6 by 4 px at every
        // scale.
        for (const float sign : {1.0f, -1.0f}) {
            dl->AddLine(ImVec2(l, y), ImVec2(l + 6, y + 4 * sign), c.arrow, 1.5f);
            dl->AddLine(ImVec2(r, y), ImVec2(r - 6, y + 4 * sign), c.arrow, 1.5f);
        }
        centred_text(dl, 10, ImVec2(x0 + width / 2, y - 3), c.text, i18n::tr("mod-diagram-anywhere"));
    }
    const double p = d.bed_mm;
    for (double x : d.tracks) {
        // The sleeper is 30 units wide and 2.5 high and rests on the bed's height.
        dl->AddRectFilled(at(x - 15, p + 2.5), at(x + 15, p), sleeper);
        // Two rails, each 2 units wide, run from the sleeper's top to 6 above the bed. A track at
        // x = 250 has them centred on 241.75 and 258.25, 16.5 apart.
        for (const double side : {-8.25, 8.25})
            dl->AddRectFilled(at(x + side - 1, p + 6), at(x + side + 1, p + 2.5), rail);
    }
    // Given by its lower edge, so the caption ends exactly at the bottom of the reserved area.
    centred_text(dl, 11, ImVec2(x0 + width / 2, origin.y + static_cast<float>(d.height)), c.text,
                 d.caption);
    // Draw list calls submit no items, so the Dummy above is still ImGui's last item here.
    ui::probe_item("plate-diagram", d.caption);
}

} // namespace cv::gui::modules
