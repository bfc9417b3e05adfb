/*
 * Draws the own models window in immediate mode: each frame it rebuilds the panel from the
 * editor's window state and its background jobs. A chosen file goes to start_read, and the
 * finished read is expected as the pending import, which the fields edit in place and the two
 * previews show. Keep hands that import to the store, at once or through a job whose answer a
 * later frame collects, and Cancel drops it. The polls come before the state they can change is
 * drawn, and the pending import must not be touched once it has ended.
 */
#include "ui/windows/own_models_ui.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/mesh/formats.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// Points to pixels at the scale of the fonts' bake.
float px(float points) {
    // A scale of zero or less counts as 1, so sizes never collapse to nothing. At scale 1.5,
    // px(200) gives 300 pixels; at scale 0 it gives 200.
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

// Leaves the cursor in the second column, so the caller's next widget becomes the field of this
// row. It must be called inside a table of two columns.
void row_label(std::string_view key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ui::text(std::string(key) + "-label", i18n::tr(key));
    ImGui::TableNextColumn();
}

// The blue of the line that marks the model's front, seen from above.
constexpr ImU32 kFrontLine = IM_COL32(40, 110, 230, 255);

// One preview pane: its heading and the model in a box `width` × 200.
void preview_pane(const own_models::Shown &shown, bool from_above, float width,
                  const std::array<float, 3> &colour) {
    const std::string_view key = from_above ? "own-from-above" : "own-from-front";
    // The group turns heading and box into one item. That is what lets the panel's SameLine put
    // the second pane beside the whole of the first.
    ImGui::BeginGroup();
    ui::text(key, i18n::tr(key));
    // The corner is read before Dummy moves the cursor on. Painting through the draw list takes up
    // no layout space, so Dummy reserves the box and the model is painted over it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, px(200));
    ImGui::Dummy(size);
    ui::probe_item(std::string(key) + "-view", {});
    ImDrawList &draw = *ImGui::GetWindowDrawList();
    own_models::draw_preview(draw, from_above ? shown.above_shape : shown.front_shape,
                             ScreenRect{at.x, at.y, size.x, size.y}, colour);
    // Drawn after the model so that it lies on top. At scale 1 in a box 260 wide it runs from x +
    // 10 to x + 250, 4 above the bottom edge.
    if (from_above)
        draw.AddLine(ImVec2(at.x + px(10), at.y + size.y - px(4)),
                     ImVec2(at.x + size.x - px(10), at.y + size.y - px(4)), kFrontLine, px(2));
    ImGui::EndGroup();
}

// The native file dialog over the model files; the chosen file read into a
// new pending import.
void add_from_file(Editor &ed) {
    // The known extensions are views, while the dialog's filter is given strings, so each one is
    // copied.
    std::vector<std::string> extensions;
    for (std::string_view e : mesh::formats::kModelExtensions)
        extensions.emplace_back(e);
    ed.choose_file(
        FileDialog{{}, {{i18n::tr("own-files"), extensions}}, {}}, [&ed](const Path &chosen) {
            // The scale is read when a file has been chosen, not when the dialog opens. The
            // callback holds the editor by reference, so the editor has to outlive the dialog.
            own_models::start_read(ed, chosen, ed.layout().settings.limits().scale);
        });
}

} // namespace

namespace own_models {

void window(Editor &ed, ui::Context &) {
    if (!ed.windows_state().own_models_open)
        return;
    // Tall enough for an import's fields and previews, which come and go
    // after the window has opened.
    ImGui::SetNextWindowSize(ImVec2(px(560), px(660)), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("own-title"), "own-title");
    ui::place_window(window_name.c_str());
    // Begin returns false while the window is collapsed. The panel is then skipped, and with it
    // the polls it makes. The catalogue in own_store is used when one is set, otherwise the global
    // one.
    if (ImGui::Begin(window_name.c_str(), &open))
        own_models_panel(ed, ed.windows_state().own_store
                                     ? *ed.windows_state().own_store
                                     : tracklib::KitCatalogue::global());
    // ImGui wants End for each Begin, whatever Begin returned. Closing waits until after it, so
    // the panel never loses its state halfway through a frame.
    ImGui::End();
    if (!open)
        own_models::close_window(ed.windows_state(), ed.windows_jobs());
}

void own_models_panel(Editor &ed, tracklib::KitCatalogue &store) {
    ui::text_wrapped("own-text", i18n::tr("own-text"));
    ImGui::Dummy(ImVec2(0, px(6)));

    // Listed anew each frame, so a model kept or removed needs no separate refresh here. The same
    // list supplies the name in the remove question.
    const std::vector<OwnModel> models = listed_models(store.user_kit_files());
    if (models.empty()) {
        ui::text("own-none", i18n::tr("own-none"));
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(px(6), px(2)));
        if (ImGui::BeginTable("own-models", 4, ImGuiTableFlags_SizingFixedFit)) {
            // A press writes the model's id into own_remove_ask, which the question below reads in
            // the same frame.
            own_models_ui::list_rows(models, ed.windows_state().own_remove_ask);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }

    if (ed.windows_state().own_remove_ask) {
        const std::string id = *ed.windows_state().own_remove_ask;
        const std::optional<bool> answer = ui::confirm_dialog(
            "own-remove-ask", i18n::tr("own-remove-ask-title", {{"name", name_of(models, id)}}),
            i18n::tr("own-remove-ask"), i18n::tr("act-delete"));
        // No answer yet leaves the question standing for the next frame. Both a yes and a no go to
        // answer_remove.
        if (answer)
            answer_remove(ed.windows_state(), store, *answer);
    }
    ImGui::Dummy(ImVec2(0, px(6)));

    // Polled before own_read and own_import are tested, so the branches below see the state as the
    // poll left it.
    poll_read(ed);
    // A running read shows its progress and Cancel, and the add button appears only with neither a
    // read nor a pending import. With an import pending neither is drawn, so the panel starts one
    // import at a time.
    if (ed.windows_jobs().own_read) {
        ImGui::AlignTextToFramePadding();
        ui::text("own-reading", read_text(*ed.windows_jobs().own_read, ed.desktop().now()));
        ImGui::SameLine();
        if (ui::button(i18n::tr("act-cancel"), "own-read-cancel"))
            cancel_read(ed.windows_jobs());
    } else if (!ed.windows_state().own_import && ui::button(i18n::tr("own-add"), "own-add")) {
        add_from_file(ed);
    }
    if (ed.windows_state().own_models_message)
        ui::text("own-message", *ed.windows_state().own_models_message,
                 style::theme(ui::context().dark).error);
    if (!ed.windows_state().own_import)
        return;

    // This refers into the optional itself, so it is valid only until the import ends. That is why
    // ending it is the last thing the panel does.
    OwnModelImport &import = *ed.windows_state().own_import;
    ImGui::Separator();
    ui::text("own-source", import.source);
    // Fetched before the fields are drawn, so an edit of height or turn can reach the shapes next
    // frame at the earliest. The colour is passed after the fields and shows at once. A null
    // result means there is nothing to paint yet.
    const Shown *shown = shown_now(ed, import);
    if (ImGui::BeginTable("own-import", 2, ImGuiTableFlags_SizingFixedFit)) {
        own_models_ui::import_fields(import);
        ImGui::EndTable();
    }
    if (shown) {
        // Half of what remains after a 12 point gap, but at least 100 points a pane. At scale 1,
        // 540 available gives 264 each, and 150 gives 100 each.
        const float width = std::max(ImGui::GetContentRegionAvail().x - px(12), px(200)) * 0.5f;
        preview_pane(*shown, true, width, import.colour);
        ImGui::SameLine();
        preview_pane(*shown, false, width, import.colour);
    } else {
        ui::text("own-preparing", i18n::tr("own-preparing"));
    }
    const std::string_view hint = import.kind == "mast" ? "own-front-mast" : "own-front";
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
    ui::text_wrapped(hint, i18n::tr(hint));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, px(4)));
    if (keep_or_cancel_row(ed, import, store))
        end_import(ed.windows_state(), ed.windows_jobs());
}

bool keep_or_cancel_row(Editor &ed, const OwnModelImport &import,
                        tracklib::KitCatalogue &store) {
    // Has to come first: after a finished Keep the import behind the reference may no longer
    // exist, so the function leaves without reading it.
    if (poll_keep(ed))
        return false; // the import is gone with its Keep
    // While a Keep runs, this line replaces both buttons, so the user can neither start a second
    // Keep nor cancel the import under it.
    if (const auto &keeping = ed.windows_jobs().own_keeping) {
        ImGui::AlignTextToFramePadding();
        ui::text("own-keeping", i18n::tr("own-keeping", {{"name", keeping->name}}));
        return false;
    }
    std::optional<std::string> &message = ed.windows_state().own_models_message;
    bool done = false;
    if (ui::button(i18n::tr("own-keep"), "own-keep")) {
        // There are three outcomes. An empty optional means the Keep goes on and poll_keep will
        // collect it, success ends the import and clears an old error, and a refusal stores its
        // error and leaves the import open for another try.
        if (std::optional<Status> kept = start_keep(ed, import, store); !kept) {
            // The answer comes with a later frame.
        } else if (kept->ok()) {
            message.reset();
            done = true;
        } else {
            message = kept->error();
        }
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("own-cancel"), "own-cancel"))
        done = true;
    return done;
}

void draw_preview(ImDrawList &draw, const PreviewShape &shape, const ScreenRect &rect,
                  const std::array<float, 3> &colour) {
    draw.AddRectFilled(ImVec2(rect.x, rect.y), ImVec2(rect.x + rect.w, rect.y + rect.h),
                       ImGui::GetColorU32(ImGuiCol_FrameBg), px(4));
    // A shape without an extent cannot be placed, so only the background is painted.
    if (!shape.extent)
        return;
    const PreviewPlacement place = preview_placement(*shape.extent, rect);
    // Written straight into the list, reserved in chunks so that 16-bit
    // indices can start a new vertex offset between them.
    constexpr std::size_t kChunk = 10000;
    // With the font texture's white pixel on each corner, the triangles come out in their plain
    // vertex colour.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const std::span<const PreviewShape::Face> faces(shape.faces);
    for (std::size_t first = 0; first < faces.size(); first += kChunk) {
        // For 25,000 faces the chunks are 10,000, 10,000 and 5,000. A full chunk has 30,000
        // vertices, well below the 65,536 that a 16-bit index can tell apart.
        const std::size_t n = std::min(kChunk, faces.size() - first);
        // The reservation must be filled exactly: three indices and three vertices for each face.
        // Corners are not shared, since each face has its own shade.
        draw.PrimReserve(static_cast<int>(3 * n), static_cast<int>(3 * n));
        for (const PreviewShape::Face &f : faces.subspan(first, n)) {
            const std::array<std::uint8_t, 3> rgb = shaded(colour, f.shade);
            const ImU32 col = IM_COL32(rgb[0], rgb[1], rgb[2], 255);
            // Read after the reservation, which may restart the count at a new offset, and before
            // the vertices, since each one written moves it on. The indices name the three
            // vertices that follow.
            const auto idx = static_cast<ImDrawIdx>(draw._VtxCurrentIdx);
            draw.PrimWriteIdx(idx);
            draw.PrimWriteIdx(static_cast<ImDrawIdx>(idx + 1));
            draw.PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
            for (const auto &at : f.at) {
                const std::array<float, 2> p = place.point(at);
                draw.PrimWriteVtx(ImVec2(p[0], p[1]), uv, col);
            }
        }
    }
}

} // namespace own_models

namespace own_models_ui {

void list_rows(std::span<const own_models::OwnModel> models, std::optional<std::string> &remove) {
    const std::string tip = i18n::tr("own-remove-tip");
    for (const own_models::OwnModel &m : models) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ui::text("own-model-" + m.id, m.name);
        ImGui::TableNextColumn();
        ui::text("own-model-kind-" + m.id, i18n::tr("kit-group-" + m.kind));
        ImGui::TableNextColumn();
        ui::text("own-model-size-" + m.id, own_models::size_text(m.size));
        ImGui::TableNextColumn();
        // The id, not the name, makes the button unique, so two models may share a name. Without a
        // press `remove` keeps its value.
        if (style::labelled_button("own-remove-" + m.id,
                                   style::icon_text(style::icon(0xE4F6), 12), true, tip))
            remove = m.id;
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tip.c_str());
    }
}

void import_fields(own_models::OwnModelImport &import) {
    row_label("own-name");
    std::vector<char> name(import.name.begin(), import.name.end());
    // The buffer is rebuilt each frame with 256 zero bytes after the name: room for 255 more and
    // the terminator. A name of 5 bytes gets 261, so the length has no fixed limit.
    name.resize(name.size() + 256, '\0');
    ImGui::SetNextItemWidth(px(260));
    if (ImGui::InputText("###own-name", name.data(), name.size()))
        import.name = name.data();
    ui::probe_item("own-name", import.name);

    row_label("own-kind");
    std::vector<ui::Choice> kinds;
    // Starts one past the known kinds, which stands for "not found" until the loop meets the
    // import's kind.
    std::size_t current = std::size(own_models::kKinds);
    for (std::size_t i = 0; i < std::size(own_models::kKinds); ++i) {
        const std::string kind(own_models::kKinds[i]);
        if (kind == import.kind)
            current = i;
        kinds.push_back(ui::Choice{"own-kind-" + kind, i18n::tr("kit-group-" + kind)});
    }
    // An unknown kind is added as an extra last choice, at the very index `current` already holds,
    // so the combo can show it.
    if (current == kinds.size())
        kinds.push_back(ui::Choice{"own-kind-" + import.kind, i18n::tr("kit-group-" + import.kind)});
    ImGui::SetNextItemWidth(px(200));
    if (auto chosen = ui::combo({}, "own-kind", kinds, current);
        chosen && *chosen < std::size(own_models::kKinds))
        import.kind = own_models::kKinds[*chosen];

    row_label("own-made-for");
    ui::labelled_number("own-made-for", import.made_for);

    row_label("own-height");
    height_row(import);

    row_label("own-turn");
    turn_row(import);

    row_label("own-colour");
    ImGui::ColorEdit3("###own-colour", import.colour.data(), ImGuiColorEditFlags_NoInputs);
    ui::probe_item("own-colour", fmt::format("{:.2f} {:.2f} {:.2f}", import.colour[0],
                                             import.colour[1], import.colour[2]));
}

void turn_row(own_models::OwnModelImport &import) {
    if (ui::button("\u27f2 90\u00b0", "own-turn-left"))
        import.turns = static_cast<std::uint8_t>((import.turns + 1) % 4);
    ImGui::SameLine();
    if (ui::button("\u27f3 90\u00b0", "own-turn-right"))
        import.turns = static_cast<std::uint8_t>((import.turns + 3) % 4);
    ImGui::SameLine();
    if (ui::button(i18n::tr("own-tip"), "own-tip", i18n::tr("own-tip-tip")))
        import.tips = static_cast<std::uint8_t>((import.tips + 1) % 4);
}

void height_row(own_models::OwnModelImport &import) {
    ImGui::SetNextItemWidth(px(110));
    ui::number_field(
        "own-height", import.height_mm, 0.5, 2000, 0.5f,
        [](double v) { return i18n::fmt_decimal(v, 1); }, " mm", i18n::tr("own-height-tip"));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // The size is shown as the import holds it; this row does not work it out from the height
    // typed beside it.
    ui::text("own-size", own_models::size_text(import.size));
}

} // namespace own_models_ui

} // namespace cv::gui
