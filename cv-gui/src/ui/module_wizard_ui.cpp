/*
 * Draws the window in which the user sets up a new module, including pictures of its two end
 * plates. `module_wizard_window` takes the `ModuleWizard` state out of the app, lets the body's
 * rows edit it in place, and puts it back unless the user created the module, cancelled or closed
 * the window. Creating happens after the window has ended, from flags that the buttons set. An end
 * plate is held as a profile name, and an empty name means the user's own profile, in the lists as
 * well as in the pictures.
 */
#include "ui/module_wizard_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "cv/edit/plate_profiles.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/context.hpp"
#include "ui/style.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

namespace {

using edit::modules::PlateProfile;

constexpr float kPictureTip = 260, kPictureBox = 175;

// Whole values lose their decimals and others keep one: 250 gives "250" and 22.5 shows one decimal
// place. The angle fields use it too.
std::string mm_text(double v) {
    return i18n::fmt_decimal(v, std::round(v) == v ? 0 : 1);
}

void weak(std::string_view key, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
    ui::text_wrapped(key, text);
    ImGui::PopStyleColor();
}

// Starts a table row and leaves the cursor in its second column, so the widget drawn next lands
// beside the label. `key` and `tip` are translation keys, not finished texts. The tooltip goes
// through "%s" so that a percent sign in a translation is not read as a format.
void label_cell(std::string_view key, std::string_view tip = {}) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string text = i18n::tr(key);
    ImGui::TextUnformatted(text.c_str());
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr(tip).c_str());
    ui::probe_item(std::string(key) + "-label", text, {},
                   tip.empty() ? std::string() : i18n::tr(tip));
    ImGui::TableNextColumn();
}

ImU32 col(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}
// All four channels halved, as a premultiplied colour fades to half.
ImU32 half(ImU32 c) {
    // Works on one 8-bit channel and puts it back at the same shift. Adding 0.5 before the cast
    // rounds halves up, so 255 becomes 128.
    auto ch = [&](int shift) {
        return static_cast<ImU32>((((c >> shift) & 0xff) * 0.5f + 0.5f)) << shift;
    };
    return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) |
           ch(IM_COL32_A_SHIFT);
}

// The end plate seen from the front, `width` points wide: the ground's
// cross-section, each track's sleeper and rails at the bed height, and a
// caption naming the profile and its width. A name that is no built-in
// profile draws a plain block whose track may cross anywhere.
void plate_profile_picture(std::string_view name, float width, bool dark) {
    // Null for an empty name and for a name no built-in profile has; both cases then draw the
    // plain block, 500 mm wide.
    const PlateProfile *p = name.empty() ? nullptr : edit::modules::profile_by_name(name);
    const double w_mm = p ? p->width_mm : 500;
    // One scale serves both directions, so the proportions are kept: 500 mm drawn 260 wide gives
    // 0.52 per mm. The lower bound avoids a division by zero for a profile of width 0.
    const float s = static_cast<float>(width / std::max(w_mm, 1e-9));
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Draw list calls take no room in the layout, so the space is reserved first: 160 mm of height
    // at scale, plus 16 below for the caption.
    ImGui::Dummy(ImVec2(width, 16 + 160 * s));
    ImDrawList &d = *ImGui::GetWindowDrawList();
    const float yb = o.y + 160 * s;
    // Maps millimetres, from the left edge and up from the base, to the screen. Screen y grows
    // downwards, hence the subtraction: at scale 0.52 a height of 95 mm lies 49.4 above `yb`.
    auto at = [&](double x, double z) {
        return ImVec2(o.x + static_cast<float>(x) * s, yb - static_cast<float>(z) * s);
    };
    const ImU32 fill = dark ? col(64, 58, 48) : col(232, 222, 202);
    const ImU32 edge = dark ? col(110, 98, 78) : col(190, 172, 140);
    const ImU32 sleeper = dark ? col(70, 58, 48) : col(120, 98, 78);
    const ImU32 rail = dark ? col(205, 208, 214) : col(70, 74, 82);
    const ImU32 arrow = dark ? col(96, 150, 250) : col(37, 99, 235);
    const ImU32 text = dark ? col(150, 155, 165) : col(110, 115, 125);
    auto track = [&](double x, double bed, bool faded) {
        const ImU32 sl = faded ? half(sleeper) : sleeper, rl = faded ? half(rail) : rail;
        // The sleeper is 30 mm wide and 2.5 high, standing on `bed`. The rails stand on top of it,
        // from 2.5 to 6 mm above the bed, centred 8.25 mm to either side of `x`.
        d.AddRectFilled(at(x - 15, bed + 2.5), at(x + 15, bed), sl);
        for (double side : {-8.25, 8.25})
            d.AddRectFilled(at(x + side - 1, bed + 6), at(x + side + 1, bed + 2.5), rl);
    };
    std::string caption;
    if (p) {
        // A copy, because a profile with fewer than two outline points gets a flat top at bed
        // height across its full width. The code below relies on there being at least two.
        std::vector<std::array<double, 2>> top = p->top;
        if (top.size() < 2)
            top = {{0, p->bed_top_mm}, {w_mm, p->bed_top_mm}};
        // The fill is made of one quad per pair of neighbouring points, from the base up to the
        // outline. This way a dip in the top, which would make the whole shape concave, needs no
        // special handling.
        for (std::size_t i = 0; i + 1 < top.size(); ++i) {
            const ImVec2 a = at(top[i][0], top[i][1]), b = at(top[i + 1][0], top[i + 1][1]);
            d.AddQuadFilled(at(top[i][0], 0), a, b, at(top[i + 1][0], 0), fill);
        }
        std::vector<ImVec2> line{at(top.front()[0], 0)};
        for (const auto &t : top)
            line.push_back(at(t[0], t[1]));
        line.push_back(at(top.back()[0], 0));
        // The line goes up one side, along the top and down the other. Without the closed flag the
        // base stays without an edge.
        d.AddPolyline(line.data(), static_cast<int>(line.size()), edge, ImDrawFlags_None, 1);
        // Track positions count from the middle of the plate, so half the width is added: on a 500
        // mm plate a track at 0 is drawn at 250.
        for (double t : p->tracks)
            track(t + w_mm / 2, p->bed_top_mm, false);
        caption = fmt::format("{} \u00b7 {} mm", p->name, i18n::fmt_decimal(w_mm, 0));
    } else {
        d.AddRectFilled(at(0, 95), at(500, 0), fill);
        d.AddRect(at(0, 95), at(500, 0), edge);
        // A double arrow 22 mm above the block's top, inset 30 at either side. The sign of `back`
        // makes both arrowheads point outwards.
        const float y = at(0, 117).y, x0 = o.x + 30, x1 = o.x + width - 30;
        d.AddLine(ImVec2(x0, y), ImVec2(x1, y), arrow, 1.5f);
        for (const auto &[x, back] : {std::pair{x0, 6.0f}, std::pair{x1, -6.0f}}) {
            d.AddLine(ImVec2(x, y), ImVec2(x + back, y - 4), arrow, 1.5f);
            d.AddLine(ImVec2(x, y), ImVec2(x + back, y + 4), arrow, 1.5f);
        }
        const std::string anywhere = i18n::tr("mod-diagram-anywhere");
        const ImVec2 size = ImGui::CalcTextSize(anywhere.c_str());
        // The text is measured at the current font size but drawn at 10, so the measure is scaled:
        // 65 wide at size 13 becomes 50, and the text starts 25 left of the middle.
        const float f = 10 / ImGui::GetFontSize();
        d.AddText(nullptr, 10, ImVec2(o.x + width / 2 - size.x * f / 2, y - 3 - size.y * f), text,
                  anywhere.c_str());
        track(250, 95, true);
        caption = i18n::tr("wiz-module-own");
    }
    const ImVec2 size = ImGui::CalcTextSize(caption.c_str());
    const float f = 11 / ImGui::GetFontSize();
    d.AddText(nullptr, 11,
              ImVec2(o.x + width / 2 - size.x * f / 2, o.y + 16 + 160 * s - size.y * f), text,
              caption.c_str());
    ui::probe_item(fmt::format("plate-picture-{}", name), caption);
}

void profile_tooltip(const PlateProfile &p, bool dark) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(p.note.c_str());
    plate_profile_picture(p.name, kPictureTip, dark);
    ImGui::EndTooltip();
}

void own_profile_tooltip(bool dark) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(i18n::tr("wiz-module-own-tip").c_str());
    plate_profile_picture({}, kPictureTip, dark);
    ImGui::EndTooltip();
}

// The wizard's list of end plate profiles: every built-in one, then none.
void profile_list(std::string &chosen, std::size_t row, bool dark) {
    // The row number is part of the entry keys, because the lists for end A and end B offer the
    // same profiles and their widgets must stay distinct.
    const std::vector<PlateProfile> builtin = edit::modules::builtin_plate_profiles();
    for (const PlateProfile &p : builtin) {
        if (ui::selectable(fmt::format("{} {}", p.standard, p.name),
                           fmt::format("wizard-profile-{}-{}", row, p.name), chosen == p.name))
            chosen = p.name;
        // Hovering refers to the item drawn last, so this check has to come directly after its
        // selectable.
        if (ImGui::IsItemHovered())
            profile_tooltip(p, dark);
    }
    if (ui::selectable(i18n::tr("wiz-module-own"), fmt::format("wizard-profile-{}-own", row),
                       chosen.empty()))
        chosen.clear();
    if (ImGui::IsItemHovered())
        own_profile_tooltip(dark);
}

// `end` is both input and output. The closed combo shows the profile's name, while the list's
// entries put the standard in front of it.
void profile_choice(std::string &end, std::size_t row, bool dark) {
    const std::string face = end.empty() ? i18n::tr("wiz-module-own") : end;
    const std::string key = fmt::format("wizard-profile-{}", row);
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    ui::probe_item(key, face, open ? "open" : "");
    if (!open)
        return;
    profile_list(end, row, dark);
    ImGui::EndCombo();
}

void length_row(std::string_view label, std::string_view key, double &v, double lo, double hi) {
    label_cell(label);
    (void)ui::number_field(key, v, lo, hi, 5, mm_text, " mm");
}

void angle_row(std::string_view label, std::string_view key, double &v, double lo, double hi,
               std::string_view tip = {}) {
    label_cell(label, tip);
    (void)ui::number_field(key, v, lo, hi, 0.5f, mm_text, "\u00b0");
}

struct KindButton {
    ModuleKind kind;
    std::string_view key, tip;
};
// The array's order is the order on screen, and a module kind without an entry here has no button
// in the row. The first text is both the translation key and the widget key.
constexpr std::array<KindButton, 5> kKinds{{
    {ModuleKind::Straight, "wiz-module-straight", "wiz-module-straight-tip"},
    {ModuleKind::Curve, "wiz-module-curve", "wiz-module-curve-tip"},
    {ModuleKind::Ends, "wiz-module-ends", "wiz-module-ends-tip"},
    {ModuleKind::Station, "wiz-module-station", "wiz-module-station-tip"},
    {ModuleKind::Corner, "wiz-module-corner", "wiz-module-corner-tip"},
}};

} // namespace

void module_wizard_kind_row(ModuleWizard &w) {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (i > 0)
            ImGui::SameLine();
        const std::string text = i18n::tr(kKinds[i].key);
        // The width is set to that of the text because an ImGui selectable of width 0 takes the
        // rest of the row, leaving no room for the next kind.
        const ImVec2 size{ImGui::CalcTextSize(text.c_str()).x, 0};
        if (ui::selectable(text, kKinds[i].key, w.kind == kKinds[i].kind, i18n::tr(kKinds[i].tip),
                           size))
            choose_module_kind(w, kKinds[i].kind);
    }
}

void module_wizard_direction_row(bool &left) {
    for (const auto &[key, value] :
         {std::pair{"wiz-module-left", true}, std::pair{"wiz-module-right", false}}) {
        if (!value)
            ImGui::SameLine();
        const std::string text = i18n::tr(key);
        if (ImGui::RadioButton(ui::label(text, key).c_str(), left == value))
            left = value;
        // Read after the click was handled, so it reports the new choice. When "right" is clicked,
        // the left button has already been drawn as checked and catches up in the next frame.
        ui::probe_item(key, text, left == value ? "checked" : "");
    }
}

void module_wizard_segments_row(ModuleWizard &w) {
    // A count of 0 means automatic. The field is read again after the checkbox, so ticking or
    // clearing it can change the rest of the row in the same frame.
    bool automatic = w.segments == 0;
    if (ui::checkbox(i18n::tr("wiz-module-segments-auto"), "wiz-module-segments-auto", automatic))
        set_wizard_segments_auto(w, automatic);
    ImGui::SameLine();
    if (w.segments == 0) {
        ui::text("wiz-module-segments-count", std::to_string(wizard_auto_segments(w)));
        return;
    }
    // The number field works on a double, so the count is rounded and clamped on the way back: 4.6
    // becomes 5 and 0.4 becomes 1. The lower bound matters because a stored 0 would switch back to
    // automatic.
    double n = w.segments;
    ImGui::SetNextItemWidth(80);
    if (ui::number_field("wiz-module-segments-n", n, 1, 20, 0.05f,
                         [](double v) { return i18n::fmt_decimal(std::round(v), 0); }))
        w.segments = static_cast<std::uint32_t>(std::clamp(std::round(n), 1.0, 20.0));
}

void module_wizard_grid(ModuleWizard &w) {
    const bool dark = ui::context().dark;
    // Pushed before `BeginTable`, so both ways out of this function have to pop it, including the
    // early return when the table is not drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    if (!ImGui::BeginTable("module-wizard", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 130);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 130);
    label_cell("mod-name");
    (void)ui::text_field("wiz-module-name", w.name, 200);
    label_cell("mod-owner");
    (void)ui::text_field("wiz-module-owner", w.owner, 200);
    label_cell("wiz-module-end-a");
    profile_choice(w.end_a, 0, dark);
    label_cell("wiz-module-end-b");
    profile_choice(w.end_b, 1, dark);
    if (wizard_shows_width(w)) {
        label_cell("wiz-module-width", "wiz-module-width-tip");
        (void)ui::number_field("wiz-module-width", w.width_mm, 50, 3000, 5, mm_text, " mm");
    }
    // Four kinds share `length_mm`, with their own ranges: a station may be up to 50000 mm long, a
    // corner 300 to 5000. A curve has no length row and uses radius and angle instead.
    switch (w.kind) {
    case ModuleKind::Straight:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 100, 20000);
        break;
    case ModuleKind::Curve:
        length_row("wiz-module-radius", "wiz-module-radius", w.radius_mm, 300, 20000);
        angle_row("wiz-module-angle", "wiz-module-angle", w.angle_deg, 1, 180);
        label_cell("wiz-module-direction");
        module_wizard_direction_row(w.left);
        break;
    case ModuleKind::Ends:
        length_row("wiz-module-distance", "wiz-module-distance", w.length_mm, 100, 20000);
        label_cell("wiz-module-offset", "wiz-module-offset-tip");
        (void)ui::number_field("wiz-module-offset", w.offset_mm, -5000, 5000, 5, mm_text, " mm");
        angle_row("wiz-module-turn", "wiz-module-turn", w.turn_deg, -180, 180,
                  "wiz-module-turn-tip");
        break;
    case ModuleKind::Station:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 100, 50000);
        length_row("wiz-module-depth", "wiz-module-depth", w.depth_mm, 300, 3000);
        // Must follow the depth row, since its upper bound uses the depth as edited in this frame.
        // The track stays 50 mm clear of front and back: a depth of 600 allows 50 to 550.
        label_cell("wiz-module-track-front", "wiz-module-track-front-tip");
        (void)ui::number_field("wiz-module-track-front", w.track_front_mm, 50, w.depth_mm - 50, 5,
                               mm_text, " mm");
        break;
    case ModuleKind::Corner:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 300, 5000);
        length_row("wiz-module-depth", "wiz-module-depth", w.depth_mm, 300, 5000);
        label_cell("wiz-module-direction");
        module_wizard_direction_row(w.left);
        break;
    }
    if (w.kind == ModuleKind::Straight || w.kind == ModuleKind::Curve ||
        w.kind == ModuleKind::Station) {
        label_cell("wiz-module-segments", "wiz-module-segments-tip");
        module_wizard_segments_row(w);
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Caption and picture form one group, so the item rectangle afterwards covers both and gives the
// frame's lower right corner. The frame is drawn 3 outside the content without taking room in the
// layout.
void module_end_box(bool first, std::string_view profile, bool dark) {
    const ImVec2 from = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    const std::string_view key = first ? "wiz-module-end-a" : "wiz-module-end-b";
    ui::text(fmt::format("{}-caption", key), i18n::tr(key));
    plate_profile_picture(profile, kPictureBox, dark);
    ImGui::EndGroup();
    const ImVec2 to = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(from.x - 3, from.y - 3), ImVec2(to.x + 3, to.y + 3),
                                        ImGui::GetColorU32(ImGuiCol_Border));
}

void module_wizard_plate_row(const ModuleWizard &w, bool dark) {
    module_end_box(true, w.end_a, dark);
    // The two frames each reach 3 beyond their content, so a spacing of 12 leaves 6 between them.
    ImGui::SameLine(0, 12);
    module_end_box(false, w.end_b, dark);
}

// Sets a flag on a click and does not clear it otherwise, so the caller has to start both as
// false.
void module_wizard_buttons(bool &create, bool &cancel) {
    if (ui::button(i18n::tr("wiz-module-create"), "wiz-module-create"))
        create = true;
    ImGui::SameLine();
    if (ui::button(i18n::tr("act-cancel"), "wiz-module-cancel"))
        cancel = true;
}

void module_wizard_body(ModuleWizard &w, bool dark, bool &create, bool &cancel) {
    weak("wiz-module-intro", i18n::tr("wiz-module-intro"));
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_kind_row(w);
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_grid(w);
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_plate_row(w, dark);
    const ImVec4 orange = dark ? ui::rgb(240, 170, 40) : ui::rgb(215, 140, 0);
    // Computed after the grid, so the warnings already reflect values changed in this frame.
    const std::vector<std::string> warnings = wizard_warnings(w);
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        ImGui::PushStyleColor(ImGuiCol_Text, orange);
        ui::text_wrapped(fmt::format("wiz-module-warning-{}", i), warnings[i]);
        ImGui::PopStyleColor();
    }
    weak("wiz-module-track-note", i18n::tr("wiz-module-track-note"));
    ImGui::Separator();
    module_wizard_buttons(create, cancel);
}

void module_wizard_window(App &app) {
    // The app holds no wizard state while the window is drawn. Every path that does not put it
    // back closes the wizard for good, along with what was entered.
    std::optional<ModuleWizard> state = std::exchange(app.module_wizard, std::nullopt);
    if (!state)
        return;
    bool open = true, create = false, cancel = false;
    ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(ui::label(i18n::tr("wiz-module-title"), "wiz-module-title").c_str(), &open,
                     ImGuiWindowFlags_NoSavedSettings))
        module_wizard_body(*state, ui::context().dark, create, cancel);
    // `End` has to be called even when `Begin` returned false, as it does for a collapsed window.
    // In that case the body is skipped and the state is kept.
    ImGui::End();
    // Creating takes precedence over closing and cancelling. The state is not put back afterwards,
    // so the window is gone in the next frame, and a new fit of the view is requested.
    if (create) {
        (void)create_module_from_wizard(app, *state);
        app.fit_requested = true;
    } else if (open && !cancel) {
        app.module_wizard = std::move(state);
    }
}

} // namespace cv::gui
