/*
 * Shows the layers panel with its rows, buttons, context menu, merges and height window, and the
 * inspector's row that tells and changes the level of the selection. Rows are drawn from a list
 * copied at the start of the frame, and edits go to the editor as commands. What can't be done in
 * the middle of the rows is noted and handled after them: a drop in a local `PendingMove`, a
 * deletion or a rename in the plan objects' state. A deletion passes through a request, then a
 * question if the layer holds objects.
 */
#include "ui/plan_objects/layers_ui.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/editor.hpp"
#include "app/inspector/inspect.hpp"
#include "app/plan_objects/layers.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layers.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

// Code points from Unicode's private use area: they show as icons only in the icon font, so text
// made of them is measured and drawn inside a `FontScope` of that family.
constexpr char32_t kEyeOpen = 0xE220, kEyeClosed = 0xE224, kLocked = 0xE308, kUnlocked = 0xE30A,
                   kNew = 0xE3D4, kDelete = 0xE4A6, kUp = 0xE08E, kDown = 0xE03E,
                   kMoveSelection = 0xE5DC;
// Drag source and drop target must name the same payload type, or ImGui offers the drop to
// neither.
constexpr const char *kLayerPayload = "cv-layer";

// Scales a length with the fonts: 22 becomes 33 at a scale of 1.5. A scale of zero or less counts
// as 1, so sizes do not collapse.
float points(float p) {
    const float s = style::fonts().scale;
    return p * (s > 0 ? s : 1.0f);
}

// Part of the rows' widget ids and probe keys: layer "Yard" of plan "Hall" gives "Hall/Yard",
// without a plan just "Yard", and the default key an empty string.
std::string row_key(const LevelKey &key) {
    return key.plan.empty() ? key.layer : key.plan + "/" + key.layer;
}

// The grey of a hidden layer's eye.
ImVec4 hidden_grey(bool dark) {
    return dark ? rgb(150, 155, 165) : rgb(110, 115, 125);
}

// Decides whether the buttons that move the selection to a layer are enabled: edges, a board or a
// drawing count, a selected building or hatch does not.
bool has_selection(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    return !canvas.selected_edges.empty() || canvas.selection.kind == Selection::Kind::Board ||
           canvas.selection.kind == Selection::Kind::Drawing;
}

// The layer is named by its key and `index` is the place it goes to, so the caller has to work out
// the target position first.
void apply_move(Editor &ed, const LevelKey &key, std::size_t index) {
    edit::MoveLayer c;
    c.plan = key.plan;
    c.name = key.layer;
    c.index = index;
    (void)ed.apply(edit::EditCommand(std::move(c)));
}

// The payload carries the key as "plan\x1fname".
std::string payload_of(const LevelKey &key) {
    return key.plan + '\x1f' + key.layer;
}
LevelKey key_of(const ImGuiPayload &p) {
    // Built with the length, as the payload has no terminating null. "Hall\x1fYard" splits into
    // plan "Hall" and layer "Yard"; without a separator the result is the default key.
    const std::string s(static_cast<const char *>(p.Data), static_cast<std::size_t>(p.DataSize));
    const auto at = s.find('\x1f');
    return at == std::string::npos ? LevelKey{} : LevelKey{s.substr(0, at), s.substr(at + 1)};
}

// Call it only while `layer_rename` is set, as it is dereferenced unchecked. Enter or leaving the
// field applies the text, Escape drops it, and until then the text is carried from frame to frame
// in the state.
void rename_field(Editor &ed, const Layer &layer) {
    PlanObjectsState &objects = ed.plan_objects_state();
    // Both names refer into the optional and dangle after `reset()`; whatever is needed later is
    // copied before.
    auto &[key, text] = *objects.layer_rename;
    const std::string id = "layer-rename:" + row_key(key);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - points(40));
    // Opened focused with its text selected; a field that has lost the
    // focus is done (below) and asks for it no more.
    if (ImGui::GetActiveID() != ImGui::GetID(label({}, id).c_str()))
        ImGui::SetKeyboardFocusHere();
    // With this flag the call returns true on Enter, not on each keystroke, so the typed text has
    // to be saved separately below.
    const bool entered =
        ImGui::InputText(label({}, id).c_str(), buf, sizeof buf,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    probe_item(id, buf, "typing");
    // Tested before the loss of focus: Escape also ends the editing, and would otherwise be taken
    // for leaving the field and rename the layer.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        objects.layer_rename.reset();
        return;
    }
    const bool left = ImGui::IsItemDeactivated();
    if (!entered && !left) {
        if (ImGui::IsItemActive())
            text = buf;
        return;
    }
    // Enter delivers the buffer of this frame; on leaving, the text saved in the last frame in
    // which the field was active counts.
    const std::string typed = entered ? std::string(buf) : text;
    objects.layer_rename.reset();
    const auto first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return;
    // Blanks at both ends are cut, so "  Yard 2 " becomes "Yard 2"; a text of nothing but blanks
    // has ended the rename above, leaving the old name.
    const std::string to = typed.substr(first, typed.find_last_not_of(" \t\r\n") - first + 1);
    if (to == layer.name)
        return;
    edit::RenameLayer c;
    c.plan = layer.plan;
    c.from = layer.name;
    c.to = to;
    // The active level is stored by name, so it has to follow a successful rename. The comparison
    // is made before the command, while the state still holds the old name.
    const bool was_active = objects.active_level == layer.level();
    if (ed.apply(edit::EditCommand(std::move(c))) && was_active)
        layers::set_active_level(objects, LevelKey{layer.plan, to});
}

// A drop noted while the rows are drawn; `layers_panel` applies it after the last row, so the
// order does not change under the loop.
struct PendingMove {
    LevelKey key;
    std::size_t index = 0;
};

// Draws one row: eye, lock, plan name, then either the rename field or a clickable area with name
// and count. `list` and `counts` are shared by all rows of the frame; `move` is set when a layer
// is dropped here.
void layer_row(Editor &ed, const std::vector<Layer> &list, std::size_t row,
               const layers::LevelCounts &counts, std::optional<PendingMove> &move) {
    const Layer &layer = list[row];
    const LevelKey key = layer.level();
    const std::string rk = row_key(key);
    // In run mode the eye, the choice of the active layer and the view items of the menu remain;
    // lock, rename and drag are left out.
    const bool editable = !ed.run_state().run_mode;
    const LevelKey active = ed.active_layer().value_or(LevelKey{});
    const bool is_active = key == active;
    const bool dark = context().dark;
    const style::Theme &theme = style::theme(dark);
    ImGui::PushID(rk.c_str());

    const ImVec4 text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // Square icon buttons: the name beside them keeps what room a narrowed
    // panel has.
    const float pad = ImGui::GetStyle().FramePadding.y;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, pad));
    if (icon_button("layer-eye:" + rk, style::icon(layer.hidden ? kEyeClosed : kEyeOpen), 15,
                    layer.hidden ? hidden_grey(dark) : text_colour, true, i18n::tr("lyr-eye-tip")))
        layers::set_layer_flags(ed, key, !layer.hidden, std::nullopt);
    ImGui::SameLine();
    if (editable) {
        ImVec4 grey = hidden_grey(dark);
        // Dims an open lock so that closed ones stand out. Alpha is scaled too, and results are
        // rounded to whole 255ths: 155 becomes 70, full alpha 115.
        for (float *c : {&grey.x, &grey.y, &grey.z, &grey.w})
            *c = std::round(*c * 255 * 0.45f) / 255;
        if (icon_button("layer-lock:" + rk, style::icon(layer.locked ? kLocked : kUnlocked), 14,
                        layer.locked ? text_colour : grey, true, i18n::tr("lyr-lock-tip")))
            layers::set_layer_flags(ed, key, std::nullopt, !layer.locked);
        ImGui::SameLine();
    }
    ImGui::PopStyleVar();
    if (!layer.plan.empty()) {
        ImGui::TextUnformatted(layer.plan.c_str());
        ImGui::SameLine();
    }
    // While this layer is being renamed, the field takes the place of the whole area, so this row
    // has no clicks, menu or drag. The id pushed above must be popped before returning.
    if (ed.plan_objects_state().layer_rename &&
        ed.plan_objects_state().layer_rename->first == key) {
        rename_field(ed, layer);
        ImGui::PopID();
        return;
    }

    const std::string area = "layer:" + rk;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), points(22));
    // The button itself is invisible: fill, name and count are painted through the draw list,
    // which submits no items, so the hover and click tests below still refer to it. The width is
    // at least 1 because ImGui does not accept a size of zero.
    ImGui::InvisibleButton(label({}, area).c_str(), size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    if (is_active)
        dl->AddRectFilled(at, end, ImGui::GetColorU32(theme.accent), points(3));
    else if (hovered)
        dl->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBgHovered), points(3));
    const ImVec4 row_text = is_active      ? rgb(255, 255, 255)
                            : layer.hidden ? theme.weak_text
                                           : theme.text;
    const std::string name = layers::display_name(key);
    const float th = ImGui::GetTextLineHeight();
    const std::size_t objects = layers::count_on(counts, key);
    const std::string count = std::to_string(objects);
    const float cw = ImGui::CalcTextSize(count.c_str()).x;
    const float nw = ImGui::CalcTextSize(name.c_str()).x;
    // In a narrow panel the count gives way to the name (the row's tip still
    // gives it), and a name longer than the row is cut with an ellipsis:
    // neither is drawn over the other.
    const float name_x = at.x + points(6), text_y = at.y + (size.y - th) / 2;
    // At scale 1, take a row from 0 to 120 with a count 14 wide, so `count_x` is 100. A name 60
    // wide ends at 66 and leaves room for the count. One of 90 would need 102, so the count goes
    // and the name may reach 114. One of 110 exceeds the 108 available and is cut.
    const float count_x = end.x - points(6) - cw;
    const bool with_count = name_x + nw + points(6) <= count_x;
    const float name_end = with_count ? count_x - points(6) : end.x - points(6);
    const bool cut = nw > name_end - name_x;
    ImGui::PushStyleColor(ImGuiCol_Text, row_text);
    ImGui::RenderTextEllipsis(dl, ImVec2(name_x, text_y), ImVec2(name_end, text_y + th), name_end,
                              name_end, name.c_str(), nullptr, nullptr);
    ImGui::PopStyleColor();
    if (with_count)
        dl->AddText(ImVec2(count_x, text_y),
                    ImGui::GetColorU32(is_active ? row_text : theme.weak_text), count.c_str());
    if (Probe *p = context().probe) {
        const float shown = std::min(nw, name_end - name_x);
        p->log(ProbeEntry{area + "/name", name_x, text_y, shown, th, cut ? "cut" : "", name, {}});
        if (with_count)
            p->log(ProbeEntry{area + "/count", count_x, text_y, cw, th, {}, count, {}});
    }
    // The number counts boards and drawings beside the track pieces that
    // the inspector counts: the tip says which.
    const std::size_t others =
        std::min(objects, layers::boards_and_drawings_on(ed.layout(), key));
    // `others` is limited to `objects`, because the difference is unsigned and would wrap. The two
    // can disagree: `objects` was counted before the first row, `others` just now, after an
    // earlier row may have changed the plan. With 12 objects and 3 others the tip tells of 9
    // pieces.
    const std::string tip =
        (cut ? name + "\n" : std::string{}) +
        i18n::tr("lyr-row-count",
                 {{"pieces", i18n::tr("lyr-row-pieces", {{"n", objects - others}})},
                  {"others", i18n::tr("lyr-row-others", {{"n", others}})}}) +
        "\n" + i18n::tr("lyr-row-tip");
    probe_item(area, name + " " + count,
               std::string(is_active ? "active" : "") + (layer.hidden ? " hidden" : "") +
                   (layer.locked ? " locked" : ""),
               tip);

    if (hovered)
        ImGui::SetTooltip("%s", tip.c_str());
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
        layers::set_active_level(ed.plan_objects_state(), key);
    // A double click makes the layer active with its first click, then opens the field. The layer
    // without a name cannot be renamed.
    if (editable && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
        !layer.name.empty())
        ed.plan_objects_state().layer_rename = std::pair{key, layer.name};
    const std::string menu = "layer-menu:" + rk;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        ImGui::OpenPopup(menu.c_str());
    if (ImGui::BeginPopup(menu.c_str())) {
        layer_menu(ed, layer, editable);
        ImGui::EndPopup();
    }
    // ImGui copies the payload, so the local string may end with this block.
    if (editable && ImGui::BeginDragDropSource()) {
        const std::string payload = payload_of(key);
        ImGui::SetDragDropPayload(kLayerPayload, payload.data(), payload.size());
        ImGui::TextUnformatted(name.c_str());
        ImGui::EndDragDropSource();
    }
    if (editable && ImGui::BeginDragDropTarget()) {
        // Accepting before delivery yields the payload while the mouse is still held, which is
        // what lets the line be drawn; the move itself waits for `IsDelivery()`.
        if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(
                kLayerPayload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                   ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
            const LevelKey dragged = key_of(*p);
            if (dragged != key) {
                // The half of the row under the pointer chooses the side: in a row from 100 to
                // 122, anything beyond 111 inserts below.
                const bool below = ImGui::GetIO().MousePos.y > at.y + size.y / 2;
                const float y = below ? end.y : at.y;
                dl->AddLine(ImVec2(at.x, y), ImVec2(end.x, y), ImGui::GetColorU32(theme.accent),
                            points(2));
                if (p->IsDelivery()) {
                    // Where the dragged row comes from matters as well as where it is dropped, so
                    // its present index is passed along.
                    const std::size_t source = layers::index_of(list, dragged).value_or(0);
                    move = PendingMove{dragged, layers::drop_index(row, below, source)};
                }
            }
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::PopID();
}

// The five buttons under the rows, side by side while the panel is wide
// enough and in two lines when not, so that none lies beyond its edge.
float button_width(std::string_view glyph) {
    // Measured at size 16, the size `button_row` draws with; the two must agree or the wrapping
    // goes wrong.
    style::FontScope icons(style::Family::Icons, 16);
    return ImGui::CalcTextSize(glyph.data(), glyph.data() + glyph.size()).x +
           2 * ImGui::GetStyle().FramePadding.x;
}

// Goes right before the button whose glyph it is given: it first stays on the line, then breaks it
// if the rest is narrower than that button.
void next_button(std::string_view glyph) {
    const float w = button_width(glyph);
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < w)
        ImGui::NewLine();
}

// The lines the button row takes in the panel's width, wrapped as
// `next_button` wraps them.
int button_lines() {
    const float room = ImGui::GetContentRegionAvail().x, gap = ImGui::GetStyle().ItemSpacing.x;
    int lines = 1;
    // Starting at minus one gap cancels the gap before the first button of a line. In a room of
    // 100 with buttons of 24 and gaps of 8, three buttons end at 88, the fourth would reach 120
    // and starts line two. The test for `x > 0` keeps a button wider than the panel from adding an
    // empty line.
    float x = -gap;
    for (const char32_t g : {kNew, kDelete, kUp, kDown, kMoveSelection}) {
        const float w = button_width(style::icon(g));
        if (x > 0 && x + gap + w > room) {
            ++lines;
            x = -gap;
        }
        x += gap + w;
    }
    return lines;
}

// Acts on the active layer. The order of the buttons has to match the list in `button_lines`,
// which reserves the height for them.
void button_row(Editor &ed, const std::vector<Layer> &list) {
    PlanObjectsState &objects = ed.plan_objects_state();
    const LevelKey active = ed.active_layer().value_or(LevelKey{});
    const std::size_t i = layers::index_of(list, active).value_or(0);
    const std::size_t n = list.size();
    const std::optional<ImVec4> plain;
    // The new layer takes the active one's index, becomes active and opens its rename field; none
    // of this happens if the command fails.
    if (icon_button("lyr-new", style::icon(kNew), 16, plain, true, i18n::tr("lyr-new-tip"))) {
        const std::string name = layers::new_layer_name(list);
        edit::AddLayer c;
        c.name = name;
        c.index = i;
        if (ed.apply(edit::EditCommand(std::move(c)))) {
            layers::set_active_level(objects, LevelKey{{}, name});
            objects.layer_rename = std::pair{LevelKey{{}, name}, name};
        }
    }
    next_button(style::icon(kDelete));
    // Leaves a request only, handled later in the same frame by `process_delete_request`. The
    // default layer cannot be deleted.
    if (icon_button("lyr-delete-active", style::icon(kDelete), 16, plain, active != LevelKey{},
                    i18n::tr("lyr-delete-tip")))
        objects.layer_delete_request = active;
    next_button(style::icon(kUp));
    // The enabling condition also keeps `i - 1` from wrapping below zero. Of three rows, the first
    // cannot go up and the last, at index 2, cannot go down.
    if (icon_button("lyr-up", style::icon(kUp), 16, plain, i > 0, i18n::tr("lyr-up")))
        apply_move(ed, active, i - 1);
    next_button(style::icon(kDown));
    if (icon_button("lyr-down", style::icon(kDown), 16, plain, i + 1 < n, i18n::tr("lyr-down")))
        apply_move(ed, active, i + 1);
    next_button(style::icon(kMoveSelection));
    if (icon_button("lyr-move-sel-active", style::icon(kMoveSelection), 16, plain,
                    has_selection(ed), i18n::tr("lyr-move-sel-active")))
        layers::move_selection_to_layer(ed, active);
}

} // namespace

// Without a `colour` the current text colour stays, and the pop has to follow the same condition
// as the push. A disabled button still shows its tip but never reports a click.
bool icon_button(std::string_view key, std::string_view glyph, float size,
                 std::optional<ImVec4> colour, bool enabled, std::string_view tip) {
    bool clicked = false;
    ImGui::BeginDisabled(!enabled);
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    {
        // The braces end the icon font before the tip is drawn, whose text needs the normal one.
        style::FontScope icons(style::Family::Icons, size);
        clicked = ImGui::Button(label(glyph, key).c_str());
    }
    if (colour)
        ImGui::PopStyleColor();
    ImGui::EndDisabled();
    // A `string_view` need not end in a null, so its length is passed with it.
    if (!tip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    probe_item(key, glyph, enabled ? "" : "disabled", tip);
    return clicked && enabled;
}

void layers_panel(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &l = ed.layout();
    // Rows and buttons use this list for the whole frame, so their indices agree even if a row
    // changes the plan. After the rows the layout is asked for anew, since `l` may no longer be
    // the current one.
    const std::vector<Layer> list = layer_list(l);
    // The title tells that something is being held back: a height window, the view of hidden track
    // only, or a layer that is hidden or locked.
    const bool filtered = canvas.view_filters.height_band ||
                          canvas.view_filters.hidden_track_only ||
                          std::any_of(l.layers.begin(), l.layers.end(),
                                      [](const Layer &y) { return y.hidden || y.locked; });
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        text("lvl-title", i18n::tr(filtered ? "lvl-title-filtered" : "lvl-title"));
    }
    ImGui::Dummy(ImVec2(0, points(2)));
    std::optional<PendingMove> move;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(points(4), points(4)));
    // Room for the buttons under the rows, 34 for each line they will wrap into; run mode has no
    // buttons and reserves none.
    const float buttons = ed.run_state().run_mode ? 0.0f : points(34) * static_cast<float>(button_lines());
    const float height = std::max(ImGui::GetContentRegionAvail().y - buttons, points(48));
    const float row_h = std::max(points(24), ImGui::GetFrameHeightWithSpacing());
    // The list is as tall as its rows but no taller than the room left, and scrolls beyond that.
    // At scale 1 with rows of 24 and 266 to spare, three rows take 80, while twenty would want 488
    // and get 266.
    const float wanted = static_cast<float>(list.size()) * row_h + points(8);
    ImGui::BeginChild("layer-rows", ImVec2(0, std::min(height, wanted)), true,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    // Counted once for all rows and kept until the plan changes: a level at a
    // time is a pass over the plan each. A copy: a row may change the plan.
    const layers::LevelCounts counts = layers::objects_per_level(
        ed.plan_objects_state(), ed.layout(), ed.core_state().layout_revision);
    for (std::size_t row = 0; row < list.size(); ++row)
        layer_row(ed, list, row, counts, move);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    // Only now, with all rows drawn, may the order change.
    if (move)
        apply_move(ed, move->key, move->index);
    if (!ed.run_state().run_mode) {
        ImGui::Dummy(ImVec2(0, points(2)));
        button_row(ed, list);
    }
    // Comes after the rows and buttons, which leave the requests, and before the question, so a
    // click is answered within the same frame.
    process_delete_request(ed);
    delete_question(ed);
    for (const LevelMerge &m : ed.layout().settings.level_merges) {
        ImGui::PushID(&m);
        merge_row(ed, m);
        ImGui::PopID();
    }
    // A height window in force opens its section when it first appears, so that the filter is not
    // overlooked.
    const bool on = canvas.view_filters.height_band.has_value();
    if (ImGui::CollapsingHeader(label(i18n::tr("lyr-height-window"), "height-window").c_str(),
                                on ? ImGuiTreeNodeFlags_DefaultOpen : 0))
        height_window_section(ed, layers::height_span(ed.layout()));
}

// Must run inside an open popup. Showing and selecting are offered in run mode too; whatever
// changes the plan comes after the check of `editable`.
void layer_menu(Editor &ed, const Layer &layer, bool editable) {
    PlanObjectsState &objects = ed.plan_objects_state();
    const LevelKey key = layer.level();
    // The text's key doubles as widget id and probe key, so each key may occur once in the menu.
    auto item = [](std::string_view text_key, bool enabled = true) {
        const std::string t = i18n::tr(text_key);
        const bool chosen = ImGui::MenuItem(label(t, text_key).c_str(), nullptr, false, enabled);
        probe_item(text_key, t, enabled ? "" : "disabled");
        return chosen;
    };
    if (item("lyr-only"))
        layers::show_only_layer(ed, key);
    if (item("lvl-show-all"))
        layers::show_all_layers(ed);
    // Disabled for a hidden or locked layer, whose track is not to be picked.
    if (item("lyr-select", !layer.hidden && !layer.locked))
        layers::select_layer_track(ed.canvas_state(), ed.layout(), key);
    if (!editable)
        return;
    ImGui::Separator();
    if (item("lyr-move-sel", has_selection(ed)))
        layers::move_selection_to_layer(ed, key);
    if (!layer.name.empty() && item("lvl-rename"))
        objects.layer_rename = std::pair{key, layer.name};
    // Read again, as an item above may have changed the layers. The loop below runs over this copy
    // and is not disturbed by the merge it applies. With a single layer there is nothing to merge
    // into.
    const std::vector<Layer> list = layer_list(ed.layout());
    if (list.size() > 1) {
        const std::string t = i18n::tr("lvl-merge");
        const bool open = ImGui::BeginMenu(label(t, "lvl-merge").c_str());
        probe_item("lvl-merge", t, open ? "open" : "");
        if (open) {
            for (const Layer &other : list) {
                if (other.level() == key)
                    continue;
                const std::string name = layers::display_name_with_plan(other.level());
                const std::string k = "lvl-merge:" + row_key(other.level());
                const bool chosen = ImGui::MenuItem(label(name, k).c_str());
                probe_item(k, name);
                if (chosen) {
                    edit::MergeLayer c;
                    // The layer whose menu is open goes into the one chosen, not the other way
                    // round.
                    c.from_plan = layer.plan;
                    c.from = layer.name;
                    c.into_plan = other.plan;
                    c.into = other.name;
                    (void)ed.apply(edit::EditCommand(std::move(c)));
                }
            }
            ImGui::EndMenu();
        }
    }
    if (key != LevelKey{}) {
        ImGui::Separator();
        if (item("lyr-delete"))
            objects.layer_delete_request = key;
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", i18n::tr("lyr-delete-row-tip").c_str());
    }
}

// Takes the request off the state before acting, so it is handled once. An empty layer is deleted
// straight away; one with objects is handed to `delete_question`.
void process_delete_request(Editor &ed) {
    PlanObjectsState &objects = ed.plan_objects_state();
    if (!objects.layer_delete_request)
        return;
    const LevelKey key = *objects.layer_delete_request;
    objects.layer_delete_request.reset();
    if (layers::objects_on_level(ed.layout(), key) != 0)
        objects.layer_delete_ask = key;
    else
        layers::delete_layer(ed, key);
}

// Runs in each frame while a question is pending. The answer has three states: none while the
// dialog is open, false for a refusal, true for the deletion.
void delete_question(Editor &ed) {
    PlanObjectsState &objects = ed.plan_objects_state();
    if (!objects.layer_delete_ask)
        return;
    const LevelKey key = *objects.layer_delete_ask;
    const std::optional<bool> answer = confirm_dialog(
        "layer-delete-ask", i18n::tr("lyr-delete-ask-title", {{"name", layers::display_name(key)}}),
        layers::delete_question_text(ed.layout(), key,
                                     layers::objects_on_level(ed.layout(), key)),
        i18n::tr("lyr-delete"));
    if (!answer)
        return;
    // Either answer ends the question; the key was copied above because this reset destroys the
    // original.
    objects.layer_delete_ask.reset();
    if (*answer)
        layers::delete_layer(ed, key);
}

// Names both sides as "plan / layer", or the layer alone when it has no plan. The split needs the
// source only, which also makes the button's key.
void merge_row(Editor &ed, const LevelMerge &merge) {
    auto joined = [](const std::string &plan, const std::string &layer) {
        return plan.empty() ? layer : plan + " / " + layer;
    };
    const std::string from = joined(merge.from_plan, merge.from_layer);
    const std::string t = i18n::tr(
        "lvl-merged", {{"from", from}, {"into", joined(merge.into_plan, merge.into_layer)}});
    text("lvl-merged:" + from, t);
    ImGui::SameLine();
    if (button(i18n::tr("lvl-split"), "lvl-split:" + from)) {
        edit::SplitLayer c;
        c.plan = merge.from_plan;
        c.name = merge.from_layer;
        (void)ed.apply(edit::EditCommand(std::move(c)));
    }
}

// Gathers the distinct levels of the given edges, or of the selected board or drawing when no
// edges are given, and hands them to `inspector_level_row`.
void inspector_layer_row(Editor &ed, std::span<const std::string> edges) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &l = ed.layout();
    std::vector<LevelKey> levels;
    // Keeps each level once, in the order found; the row then needs only the number of levels to
    // tell a uniform selection from a mixed one.
    auto add = [&](LevelKey k) {
        if (std::find(levels.begin(), levels.end(), k) == levels.end())
            levels.push_back(std::move(k));
    };
    // One pass over the plan for all ids, not one per id; for the selection
    // its kept edges.
    const bool selection = edges.size() == canvas.selected_edges.size() &&
                           std::equal(edges.begin(), edges.end(), canvas.selected_edges.begin());
    // The comparison above minds the order, so the same ids in another order go through the
    // lookup.
    const std::vector<const Edge *> found =
        selection ? ed.selection_facts().edges
                  : inspect::edges_of(l, std::set<std::string>(edges.begin(), edges.end()));
    // Entries can be null and are passed over.
    for (const Edge *e : found)
        if (e)
            add(edge_level(l, *e));
    if (edges.empty() && canvas.selection.kind == Selection::Kind::Board)
        add(board_level(l, canvas.selection.index));
    if (edges.empty() && canvas.selection.kind == Selection::Kind::Drawing)
        add(drawing_level(l, canvas.selection.index));
    inspector_level_row(ed, levels);
}

void inspector_level_row(Editor &ed, const std::vector<LevelKey> &levels) {
    const Layout &l = ed.layout();
    // Only a single level is shown by name; several, but also none at all, give the mixed text.
    const std::string shown =
        levels.size() == 1 ? layers::display_name(levels.front()) : i18n::tr("lvl-mixed");
    text("insp-level", i18n::tr("insp-level"));
    ImGui::SameLine();
    const bool open = ImGui::BeginCombo("###insp_level", shown.c_str());
    probe_item("insp_level", shown, open ? "open" : "");
    // `EndCombo` belongs to an open box only, hence the return here.
    if (!open)
        return;
    for (const Layer &layer : layer_list(l)) {
        // Layers that belong to a plan are not offered as a target. If the selection lies on one,
        // its name shows in the closed box but no entry is marked.
        if (!layer.plan.empty())
            continue;
        const bool selected = levels.size() == 1 && levels.front() == layer.level();
        if (selectable(layers::display_name(layer.level()), "insp_level:" + layer.name, selected))
            layers::move_selection_to_layer(ed, layer.level());
    }
    ImGui::EndCombo();
}

void height_window_section(Editor &ed, std::optional<std::pair<double, double>> span) {
    PlanObjectsState &objects = ed.plan_objects_state();
    // Without a height difference there is no range for the sliders to cover; from here on `lo` is
    // below `hi`.
    if (!span || span->second <= span->first) {
        text("lyr-height-flat", i18n::tr("lyr-height-flat"));
        return;
    }
    const auto [lo, hi] = *span;
    auto &band = ed.canvas_state().view_filters.height_band;
    bool on = band.has_value();
    // Switching on starts with the lowest 100 mm, or the whole span if that is smaller: 0 to 350
    // gives 0 to 100, and 0 to 60 gives 0 to 60. Switching off removes the filter.
    if (checkbox(i18n::tr("lvl-height"), "lvl-height", on))
        band = on ? std::optional(std::pair{lo, std::min(lo + 100, hi)}) : std::nullopt;
    if (!band)
        return;
    ImGui::PushItemWidth(std::max(ImGui::GetContentRegionAvail().x - points(130), points(120)));
    // The sliders work on copies, so that the window before and after can be compared to see which
    // end was moved.
    const std::pair<double, double> before = *band;
    auto [from, to] = before;
    const std::string fmt = "%.0f mm";
    ImGui::SliderScalar(label(i18n::tr("lvl-from"), "lvl-from").c_str(), ImGuiDataType_Double,
                        &from, &lo, &hi, fmt.c_str());
    probe_item("lvl-from", i18n::fmt_decimal(from, 0));
    ImGui::SliderScalar(label(i18n::tr("lvl-to"), "lvl-to").c_str(), ImGuiDataType_Double, &to, &lo,
                        &hi, fmt.c_str());
    probe_item("lvl-to", i18n::fmt_decimal(to, 0));
    ImGui::PopItemWidth();
    // Stands before the constraint so that a change of the box counts in the same frame.
    checkbox(i18n::tr("lvl-together"), "lvl-together", objects.window_together);
    band = layers::constrain_window(before, {from, to}, lo, hi, objects.window_together);
    // Made from the constrained window, not from the raw slider values: 50 and 150 read "50–150 mm
    // (100 mm)".
    const std::string window = fmt::format("{}–{} mm ({} mm)", i18n::fmt_decimal(band->first, 0),
                                           i18n::fmt_decimal(band->second, 0),
                                           i18n::fmt_decimal(band->second - band->first, 0));
    text("lvl-showing", i18n::tr("lvl-showing", {{"window", window}}));
}

} // namespace cv::gui::ui
