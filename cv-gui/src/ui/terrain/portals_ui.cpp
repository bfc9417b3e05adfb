/*
 * Draws the panel of one selected tunnel portal and sends its edits to the portal setters. Each
 * frame the portal is looked up again among the layout's placements, then joined with its own
 * record or, lacking one, with a blank record whose gaps are shown as defaults. The rows read
 * these local copies and never write them, so an edit shows once the next frame has read the
 * layout again. A key in the terrain state, set only around the number fields, marks their edits
 * as belonging to one drag.
 */
#include "ui/terrain/portals_ui.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/terrain/portals.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// One decimal only where it is needed: 45 stays 45 and 45.5 keeps its half.
std::string mm_text(double v) {
    return i18n::fmt_decimal(v, std::round(v) == v ? 0 : 1);
}

void label_cell(std::string_view key, std::string_view tip = {}) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text(key, i18n::tr(key));
    // The hover test refers to the item drawn last, so it has to follow the label directly.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr(tip).c_str());
    ImGui::TableNextColumn();
}

} // namespace

namespace portals {

void values_grid(Editor &ed, const PortalPlacement &placed, const Portal &record,
                 double default_width, double default_height, double k) {
    const std::string node = placed.node;
    // A quarter of the largest double on either side leaves the shift without a practical limit,
    // while the distance between the two bounds still is a finite number.
    const double huge = std::numeric_limits<double>::max() / 4;
    // The dragged values fold into one step per drag.
    ed.terrain_state().portal_values_key = "portal " + node;

    label_cell("portal-shift", "portal-shift-tip");
    double shift = record.shift_mm;
    // Shifts are stored in half millimetres: 3.3 doubles to 6.6, rounds to 7 and is set as 3.5.
    if (ui::number_field("portal-shift", shift, -huge, huge, 1, mm_text, " mm"))
        set_shift(ed, node, std::round(shift * 2) / 2);

    label_cell("portal-width");
    // A joined portal shows the width of its placement as plain text; only a portal on its own has
    // a width to edit.
    if (placed.with) {
        ui::text("portal-width-value", i18n::fmt_decimal(placed.width_mm, 0) + " mm");
    } else {
        double w = record.width_mm.value_or(default_width);
        if (ui::number_field("portal-width-value", w, 20, 400, 0.5f, mm_text, " mm"))
            set_width(ed, node, w, default_width);
    }

    label_cell("portal-height", "portal-height-tip");
    // Without a height in the record the field starts from the default, and the setter receives
    // that default along with the new value.
    double h = record.height_mm.value_or(default_height);
    if (ui::number_field("portal-height-value", h, 20, 400, 0.5f, mm_text, " mm"))
        set_height(ed, node, h, default_height);

    // The key must go before the style and cliff controls below, whose clicks are edits of their
    // own and not part of a drag.
    ed.terrain_state().portal_values_key.reset();
    // The gesture outlives single frames while a widget is held and ends once nothing is active,
    // so the next drag starts anew.
    if (!ImGui::IsAnyItemActive())
        ed.terrain_state().portal_gesture.reset();

    label_cell("portal-style");
    const std::optional<Terrain> &t = ed.layout().terrain;
    const std::vector<StyleItem> items = style_items(t ? t->portal_style : std::nullopt);
    std::vector<ui::Choice> choices;
    std::size_t current = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        choices.push_back({items[i].style ? "wall-" + std::string(json::name(*items[i].style))
                                          : std::string("portal-style-every"),
                           items[i].text});
        // Comparing optionals lets a record without a style match the item without one. When
        // nothing matches, the first item counts as current.
        if (items[i].style == record.style)
            current = i;
    }
    // Picking the current entry again makes no edit.
    if (const std::optional<std::size_t> chosen = ui::combo("", "portal-style", choices, current);
        chosen && *chosen != current)
        set_style(ed, node, items[*chosen].style);

    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    bool cliff = record.cliff_mm.has_value();
    if (ui::checkbox(i18n::tr("portal-cliff"), "portal-cliff", cliff, i18n::tr("portal-cliff-tip"))) {
        // A new cliff starts at the larger of two half-widths: with `k` 1 and a width of 60 that
        // is max(200, 90) = 200, with a width of 400 it is max(200, 260) = 260.
        const double width = record.width_mm.value_or(default_width);
        set_cliff(ed, node, cliff, std::max(200 * k, 60 * k + width / 2));
    }
    ImGui::TableNextColumn();
    // The record was read before the checkbox ran, so a cliff just switched on gets its number
    // field in the next frame.
    if (record.cliff_mm) {
        double c = *record.cliff_mm;
        // Half the portal's width is the lower bound, so the field cannot make the cliff narrower
        // than the portal: a width of 60 allows 30 and more.
        const double half = placed.width_mm / 2;
        // The key is set a second time because this field can be dragged too, and cleared again
        // right after it.
        ed.terrain_state().portal_values_key = "portal " + node;
        if (ui::number_field("portal-cliff-value", c, half, 3000, 1,
                             [](double v) { return "± " + mm_text(v); }, " mm"))
            set_cliff_mm(ed, node, c);
        ed.terrain_state().portal_values_key.reset();
    }
}

} // namespace portals

void portal_style_row(Editor &ed, WallStyle effective, std::string_view own_node,
                      std::string_view node) {
    if (ui::button(i18n::tr("portal-style-all"), "portal-style-all", i18n::tr("portal-style-all-tip")))
        portals::style_all(ed, effective);
    ImGui::SameLine();
    // Resetting is offered only where the portal has a record of its own to give up.
    if (ui::enabled_button(!own_node.empty(), i18n::tr("portal-reset"), "portal-reset"))
        portals::reset(ed, node);
}

void portal_panel(Editor &ed, const std::string &node) {
    const Layout &l = ed.layout();
    // The placements are a local vector that lives to the end of the panel, so `placed` stays
    // valid while buttons below change the layout.
    const std::vector<PortalPlacement> placements = tunnel_portals(l);
    const auto placed = std::find_if(placements.begin(), placements.end(),
                                     [&](const PortalPlacement &p) { return p.node == node; });
    if (placed == placements.end()) {
        ed.canvas_state().selection = Selection{};
        return;
    }
    // The blank record carries only the node. `own` stays false unless the layout holds a record
    // for it, and that later decides whether the reset button is enabled.
    Portal record;
    record.node = node;
    bool own = false;
    if (l.terrain)
        for (const Portal &p : l.terrain->portals)
            if (p.node == node) {
                record = p;
                own = true;
            }
    const auto [default_width, default_height] = default_portal_size(l);
    // The scale factor is 1 at a scale of 87 and about 0.54 at 160. The lower limit of 1 keeps a
    // scale of zero from dividing by zero.
    const double k = 87 / std::max(l.settings.effective_scale(), 1.0);

    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        ui::text("terrain-portal", i18n::tr("terrain-portal"));
    }
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::BeginTable("portal-values", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 110);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch, 110);
        portals::values_grid(ed, *placed, record, default_width, default_height, k);
        ImGui::EndTable();
    }
    if (!placed->with) {
        const std::vector<PortalPlacement> empty;
        // Partners are sought in the cached portals, not in the placements computed above; until
        // the cache is filled the search gets an empty list. The named `empty` lets the
        // conditional yield a reference instead of a copy.
        const std::optional<TunnelCache> &tunnel_cached = ed.terrain_caches().tunnel_cached;
        const std::vector<PortalPlacement> &cached = tunnel_cached ? tunnel_cached->portals : empty;
        if (const std::optional<std::string> partner = portals::find_partner(cached, *placed, k))
            if (ui::button(i18n::tr("portal-join"), "portal-join", i18n::tr("portal-join-tip")))
                portals::set_with(ed, node, *partner);
    } else {
        ui::text("portal-double", i18n::tr("portal-double"));
        ImGui::SameLine();
        if (ui::button(i18n::tr("portal-split"), "portal-split"))
            portals::set_with(ed, node, std::nullopt);
    }
    ImGui::Dummy(ImVec2(0, 6));
    portal_style_row(ed, placed->style, own ? std::string_view(node) : std::string_view{}, node);
    ImGui::Dummy(ImVec2(0, 6));
    ui::note("portal-tip", i18n::tr("portal-tip"));
}

} // namespace cv::gui
