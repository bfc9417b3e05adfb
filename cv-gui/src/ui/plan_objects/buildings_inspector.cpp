/*
 * Draws the panel of one selected building and turns its edits into commands. A building is either
 * a kit, shown with picture and scaled size, or a placeholder with editable name, size and shape;
 * both end in the same rows for heading, height, light and removal. Fields start from the stored
 * values each frame, and a change goes into a copy that replaces the whole building, except for
 * the light, which has a command of its own. Only a half-typed placeholder name outlives the
 * frame, in the context's kept_texts.
 */
#include "ui/plan_objects/buildings_inspector.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "app/plan_objects/buildings.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "ui/core/context.hpp"
#include "ui/palette/buildings_palette.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::buildings {

namespace {

// What a field without a range of its own still keeps to (heading in
// degrees, height in mm); typed text that is no finite number is refused.
constexpr double kUnbounded = 1e9;
// In unscaled points, like the other widths here; px() applies the scale.
constexpr float kLabelColumn = 90;

// A scale of 0 or less counts as 1, so widths don't collapse. At scale 1.5, 90 points become 135.
float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

std::string exact(double v) {
    return drag_value_text(v, 0, 3);
}
std::string whole(double v) {
    return i18n::fmt_decimal(v, 0);
}

// The "-label" suffix keeps the text's id apart from the field's. The fixed column lines up the
// fields of successive rows.
void row_label(std::string_view key) {
    ui::text(std::string(key) + "-label", i18n::tr(key));
    ImGui::SameLine(px(kLabelColumn));
}

// The pointer goes into the layout, so it holds only until a command changes the buildings.
const Building *find(const Layout &l, const std::string &id) {
    auto it = std::find_if(l.buildings.begin(), l.buildings.end(),
                           [&](const Building &b) { return b.id == id; });
    return it == l.buildings.end() ? nullptr : &*it;
}

void place(Editor &ed, Building b) {
    (void)store_building(ed, std::move(b));
}

// The key has to name both the row and the building, so that edits of different fields or
// buildings are not folded into one step.
void place_merging(Editor &ed, std::string_view key, Building b) {
    (void)ed.apply_merging(key, edit::EditCommand(edit::PlaceBuilding{std::move(b)}),
                               ed.desktop().seconds());
}

bool size_row(std::string_view key, double &value) {
    row_label(key);
    ImGui::SetNextItemWidth(px(120));
    return ui::number_field(std::string(key) + "-value", value, 5, 5000, 1, exact, " mm");
}

} // namespace

// `changed` is only ever set, not cleared, so the caller can collect several fields in one flag.
void shape_choice(bool &round, bool &changed) {
    const auto choice = [&](bool value, std::string_view key) {
        // RadioButton also returns true for a click on the option already chosen; the second test
        // filters that out.
        if (ImGui::RadioButton(ui::label(i18n::tr(key), key).c_str(), round == value) &&
            round != value) {
            round = value;
            changed = true;
        }
        ui::probe_item(key, i18n::tr(key), round == value ? "on" : "");
    };
    choice(false, "bld-shape-box");
    ImGui::SameLine();
    choice(true, "bld-shape-round");
}

// Edits `ph` in place and stores nothing; the caller sends the command when this returns true.
bool placeholder_fields(Placeholder &ph, const std::string &id) {
    bool changed = false;
    row_label("mod-name");
    auto &kept = ui::context().kept_texts;
    const std::string slot = "placeholder-name/" + id;
    const auto found = kept.find(slot);
    // Text being typed wins over the stored name. Without it each frame would start from ph.name
    // again and lose the letters.
    std::string text = found == kept.end() ? ph.name : found->second;
    if (ui::text_field("bld-name", text, px(150), i18n::tr("bld-placeholder")))
        kept[slot] = text;
    // Asks about the last item drawn, so it must directly follow the text field. The name is taken
    // over once, on leaving the field: typing "Barn" is one change, not four.
    if (ImGui::IsItemDeactivated()) {
        kept.erase(slot);
        if (text != ph.name) {
            ph.name = text;
            changed = true;
        }
    }
    // With |= each row is drawn whatever came before; a short-circuiting || would skip the rows
    // after a changed one.
    changed |= size_row("bld-length", ph.length_mm);
    changed |= size_row("bld-width", ph.width_mm);
    changed |= size_row("bld-tall", ph.height_mm);
    row_label("bld-shape");
    shape_choice(ph.round, changed);
    return changed;
}

void common_rows(Editor &ed, const Building &b) {
    ImGui::Dummy(ImVec2(0, 6));
    // Turned: typed or dragged values fold into one step per pause; the
    // buttons are a step each.
    row_label("bld-heading");
    double heading = b.heading;
    ImGui::SetNextItemWidth(px(80));
    if (ui::number_field("bld-heading-value", heading, -kUnbounded, kUnbounded, 1, exact,
                         "\u00B0")) {
        Building copy = b;
        copy.heading = normalised_heading(heading);
        // Compared after normalising, so a typed angle that comes out as the present heading sends
        // no command.
        if (copy != b)
            place_merging(ed, "building heading " + b.id, std::move(copy));
    }
    for (const auto &[text, key, by] : {std::tuple{"\u27F2 90\u00B0", "bld-turn-left", -90.0},
                                        std::tuple{"\u27F3 90\u00B0", "bld-turn-right", 90.0}}) {
        ImGui::SameLine();
        if (ui::button(text, key)) {
            Building copy = b;
            copy.heading = normalised_heading(b.heading + by);
            place(ed, std::move(copy));
        }
    }

    // An empty z means the building has no height of its own. Ticking the box starts it at 0 mm,
    // unticking discards the value, and the number field follows only while z is set.
    bool own = b.z.has_value();
    if (ui::checkbox(i18n::tr("bld-height"), "bld-height", own, i18n::tr("bld-height-tip"))) {
        Building copy = b;
        copy.z = own ? std::optional<double>(0.0) : std::nullopt;
        place(ed, std::move(copy));
    } else if (b.z) {
        ImGui::SameLine();
        double z = *b.z;
        ImGui::SetNextItemWidth(px(90));
        if (ui::number_field("bld-height-value", z, -kUnbounded, kUnbounded, 1, exact, " mm")) {
            Building copy = b;
            copy.z = z;
            place_merging(ed, "building height " + b.id, std::move(copy));
        }
    }

    row_label("bld-light");
    const Output *light = light_of(ed.layout(), b.id);
    // Address 0 stands for no light, both in the field and when it is stored.
    double port = light ? light->port.address : 0;
    ImGui::SetNextItemWidth(px(80));
    if (ui::number_field("bld-light-value", port, 0, 2048, 0.2f, whole, {},
                         i18n::tr("bld-light-tip"))) {
        // Clamped before the cast so the number fits 16 bits, then rounded: 12.6 becomes 13.
        // Dragging from 12.2 to 12.4 stays at 12 and sends nothing.
        const auto address = static_cast<std::uint16_t>(std::lround(std::clamp(port, 0.0, 2048.0)));
        const std::uint16_t before = light ? light->port.address : 0;
        if (address != before) {
            edit::SetLight cmd{.building = b.id,
                               .address = address == 0 ? std::nullopt
                                                       : std::optional<std::uint16_t>(address)};
            (void)ed.apply_merging("building light " + b.id, edit::EditCommand(std::move(cmd)),
                                       ed.desktop().seconds());
        }
    }
    // The command may have changed the outputs: look again.
    if (const Output *now = light_of(ed.layout(), b.id)) {
        ImGui::SameLine();
        ui::text("bld-light-name", now->name, style::theme(ui::context().dark).weak_text);
    }

    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("bld-remove"), "bld-remove")) {
        (void)ed.apply(edit::EditCommand(edit::RemoveBuilding{b.id}));
        ed.canvas_state().selection = Selection{};
    }
}

void inspector(Editor &ed, const std::string &id) {
    const Building *stored = find(ed.layout(), id);
    if (!stored) {
        ed.canvas_state().selection = Selection{};
        return;
    }
    // A copy: a row's command replaces the stored building.
    const Building b = *stored;
    // The heading font ends with the lambda, so the rows after it use the normal one.
    const auto heading = [](std::string_view key, const std::string &text) {
        style::FontScope font(style::Family::Semibold, style::kHeading);
        ui::text(key, text);
    };
    if (!b.placeholder) {
        const tracklib::Kit *kit = kit_of(b);
        if (!kit) {
            // A kit the library lacks still stands on the plan as its
            // stand-in: it can be turned, lifted, lit and removed here.
            ui::text("bld-kit", b.maker + " " + b.part_no);
            common_rows(ed, b);
            return;
        }
        heading("bld-title", kit_name_text(*kit));
        if (const auto preview = kit_preview(*kit))
            ImGui::Image(*preview, ImVec2(px(192), px(144)));
        ui::text("bld-kit", b.maker + " " + b.part_no);
        const auto size = kit->scaled_size(ed.layout().settings.limits().scale);
        ui::text("bld-size", i18n::tr("bld-size", {{"l", i18n::fmt_decimal(size[0], 0)},
                                                   {"w", i18n::fmt_decimal(size[1], 0)},
                                                   {"h", i18n::fmt_decimal(size[2], 0)}}));
        common_rows(ed, b);
        if (ed.core_state().developer && !kit->note.empty()) {
            ImGui::Dummy(ImVec2(0, 6));
            ui::text_wrapped("bld-note", kit_note_text(kit->note));
        }
        return;
    }
    heading("bld-title", b.placeholder->name.empty() ? i18n::tr("bld-placeholder")
                                                     : b.placeholder->name);
    ui::text_wrapped("bld-placeholder-tip", i18n::tr("bld-placeholder-tip"));
    Placeholder ph = *b.placeholder;
    // The second test drops edits that end at the stored values.
    if (placeholder_fields(ph, b.id) && ph != *b.placeholder) {
        Building copy = b;
        copy.placeholder = ph;
        place_merging(ed, "placeholder " + b.id, std::move(copy));
    }
    // Looked up again because `b` still holds the old placeholder; a turn copied from it would
    // undo the edit just stored.
    if (const Building *now = find(ed.layout(), id))
        common_rows(ed, *now);
}

} // namespace cv::gui::buildings
