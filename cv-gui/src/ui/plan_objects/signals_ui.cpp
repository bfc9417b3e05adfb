/*
 * Paints the signals on the plan and builds the inspector panel that edits one of them. For each
 * signal, draw() finds its place on the track, works out foot, mast and lamps in screen pixels,
 * and picks lamp colours from the kind or, in run mode, from the simulator's aspect. The panel
 * works on a copy of the signal: a changed row alters a second copy and sends it whole through
 * place(), so the layout changes by edit commands alone. Both use ports_needed(), which therefore
 * sets the number of lamps as well as of address rows.
 */
#include "ui/plan_objects/signals_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "app/core/editor.hpp"
#include "app/plan_objects/signals_edit.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/sim/lib.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// The order here is the order in the type list, and the chosen row is used as an index into this
// array.
constexpr std::array<SignalKind, 5> kKinds{SignalKind::main, SignalKind::main_two,
                                           SignalKind::distant, SignalKind::distant_two,
                                           SignalKind::shunt};

// The key is put together from the kind's JSON name, so every kind listed in kKinds needs a text
// under "sig-kind-" plus that name.
std::string kind_key(SignalKind k) {
    return "sig-kind-" + std::string(json::name(k));
}

constexpr ImU32 kInk = ui::rgba(30, 30, 30);
constexpr ImU32 kRed = ui::rgba(220, 30, 25), kGreen = ui::rgba(30, 190, 60),
                kYellow = ui::rgba(245, 175, 20), kWhite = ui::rgba(245, 245, 245),
                kDark = ui::rgba(90, 90, 90);

ImU32 kind_colour(SignalKind k) {
    switch (k) {
    case SignalKind::main:
    case SignalKind::main_two:
        return ui::rgba(200, 40, 30);
    case SignalKind::distant:
    case SignalKind::distant_two:
        return ui::rgba(230, 170, 20);
    case SignalKind::shunt:
        // Shunt signals leave the switch and take the dark grey below, as would a kind without a
        // case here.
        break;
    }
    return ui::rgba(40, 40, 44);
}

// The lamps an aspect lights, lamp 1 first; none for an aspect not known.
std::optional<std::vector<ImU32>> aspect_lamps(std::string_view aspect) {
    if (aspect == "Hp0" || aspect == "Sh0")
        return std::vector<ImU32>{kRed};
    if (aspect == "Hp1")
        return std::vector<ImU32>{kGreen};
    // Order matters: draw() puts the first entry on the lamp nearest the mast, so green is the
    // inner lamp here and yellow the outer one.
    if (aspect == "Hp2" || aspect == "Vr2")
        return std::vector<ImU32>{kGreen, kYellow};
    if (aspect == "Vr0")
        return std::vector<ImU32>{kYellow, kYellow};
    if (aspect == "Vr1")
        return std::vector<ImU32>{kGreen, kGreen};
    if (aspect == "Sh1")
        return std::vector<ImU32>{kWhite};
    return std::nullopt;
}

ImVec2 im(Vec2 v) {
    return ImVec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

void place(Editor &ed, Signal s) {
    (void)ed.apply(edit::EditCommand(edit::PlaceSignal{std::move(s)}));
}

} // namespace

namespace signals {

void draw(Editor &ed, const sim::Sim *live, ui::Painter &painter, ImVec2 corner) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    const Layout &l = ed.layout();
    const double zoom = canvas.view.zoom;
    // Half a lamp's width in pixels, from which the symbol's other measures follow. It grows with
    // the zoom within limits: zoom 1 gives 2.5, zoom 2 gives 5, and from 2.4 on it stays at 6.
    const double h = std::clamp(2.5 * zoom, 2.5, 6.0);
    const sim::Sim *sim = ed.run_state().run_mode ? live : nullptr;
    const ImU32 band = ui::context().dark ? ui::rgba(48, 75, 125, 128) : ui::rgba(19, 50, 118, 128);
    for (const Signal &stored : l.signals) {
        // While a signal is being dragged, its moved copy is painted in place of the stored one
        // with the same id.
        const Signal &s = objects.dragged_signal && objects.dragged_signal->id == stored.id
                              ? *objects.dragged_signal
                              : stored;
        const std::optional<SignalPlace> at = place_of(l, s);
        if (!at)
            continue;
        // d points along the mast from the foot to the lamps, e across it for the foot bar.
        const Vec2 d = dir(at->heading), e{-d.y, d.x};
        const Vec2 b = (at->foot - canvas.view.pan) * zoom + Vec2{corner.x, corner.y};
        const Vec2 t = b + d * (2.4 * h);
        const std::size_t n = signals::ports_needed(s.kind);
        // The band starts 3 px before the foot and ends 3 px past the last lamp. It is painted
        // first so that the symbol lies on top.
        if (canvas.selection.kind == Selection::Kind::Signal && canvas.selection.id == s.id)
            painter.line(im(b - d * 3.0), im(t + d * (2 * h * static_cast<double>(n) + 3)),
                         ui::Stroke{static_cast<float>(8 + 2 * h), band});
        painter.line(im(b - e * (1.2 * h)), im(b + e * (1.2 * h)), ui::Stroke{1.6f, kInk});
        painter.line(im(b), im(t), ui::Stroke{1.6f, kInk});
        // Stays empty outside run mode, without an aspect, or for an aspect aspect_lamps does not
        // know; the lamps then show the kind's colour.
        std::optional<std::vector<ImU32>> lit;
        if (sim)
            if (const std::optional<std::string> aspect = sim->signal_aspect_name(s.id))
                lit = aspect_lamps(*aspect);
        for (std::size_t j = 0; j < n; ++j) {
            // Lamps beyond the aspect's list are dark: Hp0 on a signal with two lamps gives red
            // and grey. List entries beyond the signal's lamps are not painted.
            const ImU32 fill = !lit ? kind_colour(s.kind) : j < lit->size() ? (*lit)[j] : kDark;
            // Lamps sit edge to edge past the mast. With h = 5 the mast is 12 px long and two
            // lamps have their centres 17 and 27 px from the foot.
            const Vec2 c = t + d * (static_cast<double>(2 * j + 1) * h);
            const auto r = static_cast<float>(h);
            if (s.kind == SignalKind::shunt) {
                painter.box(ImVec2(im(c).x - r, im(c).y - r), ImVec2(im(c).x + r, im(c).y + r), 0,
                            fill, ui::Stroke{1, kInk});
            } else {
                painter.disc(im(c), r, fill);
                painter.ring(im(c), r, ui::Stroke{1, kInk});
            }
        }
    }
}

} // namespace signals

namespace signals {

void signal_panel(Editor &ed, const std::string &id) {
    const auto found = std::find_if(ed.layout().signals.begin(), ed.layout().signals.end(),
                                    [&](const Signal &s) { return s.id == id; });
    // The selection can outlive its signal, for instance when an edit removes it; dropping it ends
    // the panel for that id.
    if (found == ed.layout().signals.end()) {
        ed.clear_selection();
        return;
    }
    const Signal s = *found; // the rows below may change the layout
    {
        style::FontScope font(style::Family::Semibold, style::kHeading);
        ui::text("sig-heading", i18n::tr(kind_key(s.kind)));
    }
    const ImVec4 secondary = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    if (ed.core_state().developer)
        ui::text("sig-id", s.id, secondary);

    std::vector<ui::Choice> kinds;
    std::size_t current = 0;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        kinds.push_back(ui::Choice{kind_key(kKinds[i]), i18n::tr(kind_key(kKinds[i]))});
        if (kKinds[i] == s.kind)
            current = i;
    }
    if (const std::optional<std::size_t> chosen =
            ui::combo(i18n::tr("sig-type"), "sig-type", kinds, current);
        chosen && kKinds[*chosen] != s.kind) {
        // A new kind may need another number of ports. When none can be given, the reason goes to
        // the status text and the signal stays as it was.
        auto ports = ports_for_kind(ed.layout(), kKinds[*chosen], s.ports);
        if (!ports.ok()) {
            ed.core_state().status = ports.error();
        } else {
            Signal changed = s;
            changed.kind = kKinds[*chosen];
            changed.ports = std::move(*ports);
            // Aspects set for the old kind must not be carried over to the new one.
            changed.aspects.clear();
            place(ed, std::move(changed));
        }
    }
    if (ui::button(i18n::tr("sig-flip"), "sig-flip", i18n::tr("sig-flip-tip"))) {
        Signal changed = s;
        changed.facing = changed.facing == Dir::AtoB ? Dir::BtoA : Dir::AtoB;
        place(ed, std::move(changed));
    }
    bool left = s.left;
    if (ui::checkbox(i18n::tr("sig-left"), "sig-left", left)) {
        Signal changed = s;
        changed.left = left;
        place(ed, std::move(changed));
    }
    for (std::size_t i = 0; i < ports_needed(s.kind); ++i) {
        // The rows share their widget names, so the port's index on the ID stack keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        ui::text("sig-address", i18n::tr("sig-address", {{"n", static_cast<double>(i + 1)}}));
        ImGui::SameLine();
        // A port not yet in the list shows address 0 instead of being read.
        double address = i < s.ports.size() ? s.ports[i].address : 0;
        if (ui::number_field("sig-address-value", address, 0, 2048, 1.0f,
                             [](double v) { return std::to_string(std::lround(v)); })) {
            Signal changed = s;
            // The field works in doubles, so the value is rounded and held to 0 to 2048 before it
            // is narrowed to 16 bits: 12.4 becomes 12.
            changed.ports = with_address(
                s, i, static_cast<std::uint16_t>(std::clamp(std::lround(address), 0L, 2048L)));
            place(ed, std::move(changed));
        }
        ImGui::PopID();
    }
    std::string names;
    // Joins the names with a middle dot and puts none before the first, as in "Hp0 · Hp1".
    for (const SignalAspect &a : s.effective_aspects())
        names += (names.empty() ? "" : " \u00b7 ") + a.name;
    ui::text("sig-aspects", names, secondary);
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("sig-remove"), "sig-remove")) {
        (void)ed.apply(edit::EditCommand(edit::RemoveSignal{s.id}));
        ed.clear_selection();
    }
}

} // namespace signals
} // namespace cv::gui
