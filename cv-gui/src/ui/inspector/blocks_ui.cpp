/*
 * Draws the marks of blocks on the plan and lays out the ImGui rows that show and edit them. The
 * rows read the layout through the editor and hand their changes to `Editor::apply` as edit
 * commands; what is shown next follows from the canvas selection, which they write directly. Since
 * an edit can replace the layout, code that goes on after one works on copies or looks the block
 * up again by its id. Block lengths and anchors come from the caches in `ui::Context::blocks`,
 * which are asked with the current layout revision.
 */
#include "ui/inspector/blocks_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/inspector/blocks_logic.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/orvinta/orvinta_ui.hpp"
#include "ui/inspector/blocks_kept.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::blocks_ui {

namespace {

constexpr ImU32 kLabelBlue = IM_COL32(30, 70, 150, 255);
constexpr ImU32 kEndGrey = IM_COL32(140, 140, 140, 255);
constexpr double kBeside = 45; // mm from the track to the block's marks
constexpr double kAlong = 60;  // mm from a one-section block's anchor to its letters

// A linear search by id; null when no block has it. The pointer leads into the layout's own
// vector, so it must not be kept across an edit.
const Block *find_block(const Layout &l, std::string_view id) {
    auto it =
        std::find_if(l.blocks.begin(), l.blocks.end(), [&](const Block &b) { return b.id == id; });
    return it == l.blocks.end() ? nullptr : &*it;
}

// Whether the view's flags hide the edge; edges past their end are shown.
bool hidden(const Editor &ed, std::size_t edge) {
    const auto &visible = ed.drawn_plan().visible;
    return edge < visible.size() && !visible[edge];
}

const ImVec4 &weak() {
    return style::theme(ui::context().dark).weak_text;
}

// ImGui's small button under a probe key; the shared kit has only the
// full-height one.
bool small_button(std::string_view text, std::string_view key, std::string_view tip = {}) {
    const bool clicked = ImGui::SmallButton(ui::label(text, key).c_str());
    // The tip is printed by its length because a string_view need not end in a null, and through a
    // format so that a percent sign in it is plain text.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    ui::probe_item(key, text, {}, tip);
    return clicked;
}

// The block's name as a field 120 points wide; the typed text lives in the
// toolkit's memory until the field loses focus.
void block_name_row(Editor &ed, const std::string &id) {
    ui::text("block-label", i18n::tr("dev-block"));
    ImGui::SameLine();
    auto &kept = ui::context().kept_texts;
    // The id is part of the slot, so a draft typed for one block never shows up in the field of
    // another.
    const std::string slot = "block_name" + id;
    const auto found = kept.find(slot);
    // Without a draft the field shows the block's id itself.
    std::string text = found == kept.end() ? id : found->second;
    char buffer[256];
    // At most 255 bytes are taken, which leaves room for the null that `copy` does not write.
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    ImGui::SetNextItemWidth(120);
    if (ImGui::InputText("##block-name", buffer, sizeof buffer)) {
        text = buffer;
        kept[slot] = text;
    }
    ui::probe_item("block-name", text, ImGui::IsItemActive() ? "active" : "");
    // True in the one frame in which the field stops being active; until then the draft is only
    // kept and nothing is sent to the editor.
    if (!ImGui::IsItemDeactivated())
        return;
    // The draft goes before the rename is tried, so after a refused name the field shows the
    // block's real id again.
    kept.erase(slot);
    if (auto rename = blocks::rename_of(id, text)) {
        // The selection names the block by id, so it has to move to the new name, and only when
        // the edit succeeded; otherwise it would point at a block that does not exist.
        if (ed.apply(std::move(rename->command)).ok())
            ed.canvas_state().selection = Selection{.kind = Selection::Kind::Block, .id = rename->select};
    }
}

// "stops", a drag value of 0 to 5000 mm, "after enter (distance stopping)".
void stop_distance_row(Editor &ed, const std::string &id, std::string_view side, double stop_mm) {
    ui::text(fmt::format("block-stops-{}", side), i18n::tr("dev-block-stops"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    const std::string key = fmt::format("block-stop-{}", side);
    // `drag_number` hands out a value only when the gesture ends, so a drag from 100 to 250 mm
    // makes one command with 250 and not one for each step between.
    if (auto moved = panels::drag_number(key, stop_mm, 0, 5000, " mm"))
        (void)ed.apply(edit::SetBlockStop{.id = id, .side = std::string(side), .stop_mm = *moved});
    ImGui::SameLine();
    ui::text(fmt::format("block-after-enter-{}", side), i18n::tr("dev-block-after-enter"));
}

} // namespace

// Asks `placed_anchor` directly, not through the anchor cache that `draw_blocks` uses, and then
// drops an anchor whose edge the view hides.
std::optional<std::pair<Vec2, Vec2>> section_anchor(const Editor &ed, std::string_view section) {
    const auto placed = blocks::placed_anchor(ed.layout(), ed.ids(), ed.drawn_plan(), section);
    if (!placed || hidden(ed, placed->edge))
        return std::nullopt;
    return std::pair{placed->point, placed->dir};
}

void draw_blocks(const Editor &ed, ui::Painter &painter) {
    const Layout &l = ed.layout();
    const LayoutIds &ids = ed.ids();
    const ImU32 highlight = ImGui::ColorConvertFloat4ToU32(ui::premultiplied(21, 42, 81, 90));
    // Declared outside the loops so that its storage is used again for the next slice.
    std::vector<ImVec2> screen;
    auto mark = [&](Vec2 at, std::string_view text, float size, ImU32 colour) {
        painter.text(painter.to_screen(at), text,
                     {.size = size, .colour = colour, .anchor = ui::kCentre});
    };
    // The anchor, when its edge is shown.
    auto shown = [&ed](const std::optional<blocks::PlacedAnchor> &a)
        -> std::optional<std::pair<Vec2, Vec2>> {
        if (!a || hidden(ed, a->edge))
            return std::nullopt;
        return std::pair{a->point, a->dir};
    };
    // Moves the anchor 45 mm to one side of the track and `along` mm in its direction, which must
    // be a unit vector for these to be millimetres. With the point (100, 200), direction (1, 0)
    // and `along` -60 the result is (40, 155).
    auto beside = [](const std::pair<Vec2, Vec2> &anchor, double along) {
        const auto &[p, d] = anchor;
        return Vec2{p.x + kBeside * d.y + along * d.x, p.y - kBeside * d.x + along * d.y};
    };
    // Read by the block's index below, so the list has to hold one entry per block in the order of
    // `l.blocks`.
    const std::vector<blocks::BlockAnchors> &anchors =
        ui::context().blocks->anchors.anchors(l, ids, ed.drawn_plan(), ed.core_state().layout_revision);
    for (std::size_t k = 0; k < l.blocks.size(); ++k) {
        const Block &b = l.blocks[k];
        // The highlight is drawn before this block's own letters, so they lie on top of it.
        if (ed.canvas_state().selection.kind == Selection::Kind::Block && ed.canvas_state().selection.id == b.id) {
            for (const std::string &id : b.sections) {
                const Section *s = ids.section(l, id);
                if (!s)
                    continue;
                for (const Interval &iv : s->intervals) {
                    // The index comes from the layout but is used on the drawn plan's paths, so it
                    // is checked against their count first.
                    const auto index = ids.edge_index(l, iv.edge);
                    if (!index || *index >= ed.drawn_plan().paths.size())
                        continue;
                    // Only the interval's part of the edge is highlighted: one from 200 to 500 mm
                    // marks 300 mm of it, however long the edge is.
                    painter.to_screen(ed.drawn_plan().paths[*index].slice(iv.from_mm, iv.to_mm), screen);
                    painter.path(screen, {.width = 10, .colour = highlight});
                }
            }
        }
        // A block without sections has no place on the plan, so it gets neither name nor letters.
        if (b.sections.empty())
            continue;
        const blocks::BlockAnchors &a = anchors[k];
        if (auto anchor = shown(a.middle))
            mark(beside(*anchor, 0), b.id, 13, kLabelBlue);
        // With a single section both letters would fall on the same spot as the name, so "A" moves
        // 60 mm back and "B" 60 mm forward along the track. With two or more sections each letter
        // stays at its own end's anchor.
        const bool one = b.sections.size() == 1;
        // An end without entry sections has a grey letter; `block_side` tests the same list and
        // shows its "no entry" line.
        const ImU32 a_colour = b.side_a.enter.empty() ? kEndGrey : kLabelBlue;
        const ImU32 b_colour = b.side_b.enter.empty() ? kEndGrey : kLabelBlue;
        if (auto anchor = shown(a.first))
            mark(beside(*anchor, one ? -kAlong : 0), "A", 11, a_colour);
        if (auto anchor = shown(a.last))
            mark(beside(*anchor, one ? kAlong : 0), "B", 11, b_colour);
    }
}

void block_panel(Editor &ed, std::string_view id_in) {
    CanvasState &canvas = ed.canvas_state();
    const Block *found = find_block(ed.layout(), id_in);
    if (!found) {
        canvas.selection = Selection{};
        return;
    }
    // Copies: an edit below replaces the layout the block lives in.
    const Block block = *found;
    // Refers to the copy, so it stays valid below even if the text behind `id_in` is replaced by
    // an edit or a new selection.
    const std::string &id = block.id;
    block_name_row(ed, id);
    if (block.ov_id) {
        ImGui::PushFont(ui::context().fonts.small);
        ui::text("block-dispatcher", i18n::tr("dev-block-dispatcher", {{"id", *block.ov_id}}), weak());
        ImGui::PopFont();
    }
    const auto &lengths = ui::context().blocks->lengths.lengths(ed.layout(), ed.core_state().layout_revision);
    const auto it = lengths.find(id);
    // A block missing from the cache shows 0 mm. That can happen for one frame after the name row
    // above renamed it, because `id` still holds the old name.
    const double length = it == lengths.end() ? 0 : it->second;
    ui::text("block-summary",
             i18n::tr("dev-block-summary", {{"n", std::to_string(block.sections.size())},
                                            {"mm", i18n::fmt_decimal(length, 0)}}));
    // The split is only noted inside the loop and applied after it, so that every row is drawn and
    // each PushID gets its PopID.
    std::optional<std::string> split_after;
    for (std::size_t k = 0; k < block.sections.size(); ++k) {
        const std::string &s = block.sections[k];
        ImGui::PushID(static_cast<int>(k));
        const bool selected =
            canvas.selection.kind == Selection::Kind::Section && canvas.selection.id == s;
        // As wide as its text, so that "split after" stands beside it.
        const std::string text = blocks::section_text(ed.layout(), s);
        if (ui::selectable(text, fmt::format("block-section-{}", k), selected, {},
                           {ImGui::CalcTextSize(text.c_str()).x, 0}))
            canvas.selection = Selection{.kind = Selection::Kind::Section, .id = s};
        // The last section has no button, as nothing would remain after it: three sections offer
        // splits after the first and the second.
        if (k + 1 < block.sections.size()) {
            ImGui::SameLine();
            if (small_button(i18n::tr("dev-block-split"), fmt::format("block-split-{}", k),
                             i18n::tr("dev-block-split-tip")))
                split_after = s;
        }
        ImGui::PopID();
    }
    // The copy no longer matches the layout after a split, so the rest of the panel waits for the
    // next frame.
    if (split_after) {
        (void)ed.apply(edit::SplitBlock{.id = id, .after = *split_after});
        return;
    }
    ImGui::Dummy({0, 4});
    // Both ends are read from the copy, so an edit made in the row of "A" cannot invalidate what
    // is passed for "B".
    block_side(ed, id, "A", block.side_a);
    block_side(ed, id, "B", block.side_b);
    ImGui::Dummy({0, 4});
    if (ui::button(i18n::tr("dev-block-swap"), "block-swap"))
        (void)ed.apply(edit::SwapBlockSides{.id = id});
    ImGui::SameLine();
    if (ui::button(i18n::tr("dev-block-remove"), "block-remove", i18n::tr("dev-block-remove-tip"))) {
        (void)ed.apply(edit::RemoveBlock{.id = id});
        canvas.selection = Selection{};
    }
}

void block_side(Editor &ed, std::string_view id_in, std::string_view side, const Approach &ap) {
    const std::string id(id_in);
    const Layout &l = ed.layout();
    // The two ends use the same widgets, and the side on the ID stack keeps them apart. Every way
    // out of this function has to pop it.
    ImGui::PushID(std::string(side).c_str());
    // The semibold font may be absent. The pop below tests the same pointer, so pushes and pops
    // stay balanced.
    if (ImFont *strong = ui::context().fonts.semibold)
        ImGui::PushFont(strong);
    ui::text(fmt::format("block-side-{}", side), i18n::tr("dev-block-side", {{"side", std::string(side)}}));
    if (ui::context().fonts.semibold)
        ImGui::PopFont();
    if (ap.enter.empty()) {
        ui::text(fmt::format("block-no-entry-{}", side), i18n::tr("dev-block-no-entry"),
                 weak());
        ImGui::PopID();
        return;
    }
    ui::text(fmt::format("block-enter-{}", side),
             i18n::tr("dev-block-enter", {{"list", blocks::sections_text(l, ap.enter)}}));
    // An end stops in one of two ways: without `stop_mm` in the `in` sections, with it at a
    // distance after the entry. Each branch shows its own way and a button that changes to the
    // other.
    if (!ap.stop_mm) {
        ui::text(fmt::format("block-in-{}", side),
                 i18n::tr("dev-block-in", {{"list", blocks::sections_text(l, ap.in)}}));
        if (small_button(i18n::tr("dev-block-by-distance"), fmt::format("block-by-distance-{}", side))) {
            // Looked up by id because `stop_by_distance` needs the whole block, and the block may
            // be gone or renamed through an edit earlier in this frame.
            const Block *b = find_block(l, id);
            if (b)
                (void)ed.apply(
                    edit::SetBlockStop{.id = id,
                                       .side = std::string(side),
                                       .stop_mm = blocks::stop_by_distance(l, *b, side)});
        }
    } else {
        stop_distance_row(ed, id, side, *ap.stop_mm);
        // Going back to stopping in sections is offered only when there are any to stop in.
        if (!ap.in.empty()) {
            std::string ins;
            // Joins the names with commas: "S1" and "S2" become "S1, S2", with no comma before the
            // first.
            for (const std::string &s : ap.in)
                ins += (ins.empty() ? "" : ", ") + s;
            if (small_button(i18n::tr("dev-block-stop-at", {{"list", ins}}),
                             fmt::format("block-stop-at-in-{}", side)))
                (void)ed.apply(edit::SetBlockStop{
                    .id = id, .side = std::string(side), .stop_mm = std::nullopt});
        }
    }
    ImGui::PopID();
}

void section_block_row(Editor &ed, std::string_view section_in) {
    CanvasState &canvas = ed.canvas_state();
    // A copy, because the view may lead into the selection, which is overwritten below.
    const std::string section(section_in);
    for (const Block &b : ed.layout().blocks) {
        if (std::find(b.sections.begin(), b.sections.end(), section) == b.sections.end())
            continue;
        const std::string text = i18n::tr("dev-section-block", {{"id", b.id}});
        if (ui::selectable(text, "section-block", false, {}, ImGui::CalcTextSize(text.c_str())))
            canvas.selection = Selection{.kind = Selection::Kind::Block, .id = b.id};
        return;
    }
    ui::text("section-block", i18n::tr("dev-section-no-block"));
    ImGui::SameLine();
    if (!ui::button(i18n::tr("dev-make-block"), "section-make-block", i18n::tr("dev-make-block-tip")))
        return;
    // A refused edit leaves the selection as it was.
    if (!ed.apply(edit::BlockOfSection{.section = section}).ok())
        return;
    // The edit's result is not asked for the new block's id, so the block is found by the section
    // it must now contain, in a freshly read layout.
    for (const Block &b : ed.layout().blocks)
        if (std::find(b.sections.begin(), b.sections.end(), section) != b.sections.end()) {
            canvas.selection = Selection{.kind = Selection::Kind::Block, .id = b.id};
            return;
        }
}

void blocks_header(Editor &ed) {
    const Layout &l = ed.layout();
    const std::string title = i18n::tr("dev-blocks", {{"n", std::to_string(l.blocks.size())}});
    const bool open = ImGui::CollapsingHeader(ui::label(title, "blocks_panel").c_str());
    ui::probe_item("blocks_panel", title, open ? "open" : "");
    if (!open)
        return;
    // Proposing is offered only while there are no blocks at all; the tip differs when there are
    // no sections to build them from either.
    if (l.blocks.empty()) {
        const std::string tip = i18n::tr(l.sections.empty() ? "dev-propose-blocks-bare-tip"
                                                            : "dev-propose-blocks-tip");
        if (ui::button(i18n::tr("dev-propose-blocks"), "blocks-propose", tip))
            (void)ed.apply(edit::ProposeBlocks{});
    }
    panels::send_row(ed);
    std::vector<std::string> ids;
    for (const Block &b : l.blocks)
        ids.push_back(b.id);
    inspector::block_picker(ed.canvas_state(), ids);
}

} // namespace cv::gui::blocks_ui
