/*
 * Turns portal settings into SetTerrain commands by editing a copy of the layout's terrain. The
 * single-portal setters go through change or change_portals, which tidy the list, skip edits
 * without effect and decide how the step joins the history. That decision rests on the key and
 * gesture count kept in TerrainState. style_all applies its command directly, while style_items
 * and find_partner only compute answers and leave the layout alone.
 */
#include "app/terrain/portals.hpp"

#include <cmath>
#include <functional>
#include <numbers>

#include "app/core/desktop/platform.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::portals {

namespace {

constexpr double kSameSize = 1e-6; // mm

// The callback gets a copy of the portal list, so the layout stays untouched until the finished
// terrain is applied as one command.
void change_portals(Editor &ed, const std::function<void(std::vector<Portal> &)> &edit) {
    Terrain t = ed.layout().terrain ? *ed.layout().terrain : Terrain{};
    edit(t.portals);
    // Has to run before the comparison. Setting a default width on a node without a record first
    // appends an empty record; erasing it here makes the terrain equal again, so no step results.
    std::erase_if(t.portals, says_nothing);
    // A change that leaves everything as it was makes no step (nor an empty
    // terrain where there was none).
    if (ed.layout().terrain ? t == *ed.layout().terrain : t == Terrain{})
        return;
    edit::SetTerrain command;
    // Assigns just the Terrain base of the command, which carries the whole terrain and not the
    // portals alone.
    static_cast<Terrain &>(command) = std::move(t);
    edit::EditCommand c(std::move(command));
    // A dragged value of the panel folds every frame of its drag into the
    // step of its first frame.
    TerrainState &ts = ed.terrain_state();
    // A reference on purpose: after apply_merging below it reads the count as it stands then, and
    // that is the value stored for the gesture.
    const std::uint64_t &edit_count = ed.core_state().edit_count;
    // Without a key the edit is a step of its own. With one, a gesture whose stored count still
    // equals the current count folds into the last step; otherwise apply_merging runs, and its
    // success marks the start of the gesture.
    if (!ts.portal_values_key) {
        (void)ed.apply(std::move(c));
    } else if (ts.portal_gesture && *ts.portal_gesture == edit_count) {
        (void)ed.apply_into_last_step(std::move(c), edit_count);
    } else if (ed.apply_merging(*ts.portal_values_key, std::move(c), ed.desktop().seconds())
                   .ok()) {
        ts.portal_gesture = edit_count;
    }
}

void change(Editor &ed, std::string_view node, const std::function<void(Portal &)> &edit) {
    change_portals(ed, [&](std::vector<Portal> &portals) { edit(find_or_add(portals, node)); });
}

// An unset value lets the portal follow the default. For a default of 50, 50.0000005 is stored as
// unset and 50.5 is kept.
std::optional<double> unless_default(double v, double default_mm) {
    if (std::abs(v - default_mm) > kSameSize)
        return v;
    return std::nullopt;
}

} // namespace

// The reference points into the vector, so a later call that appends can invalidate it.
Portal &find_or_add(std::vector<Portal> &portals, std::string_view node) {
    for (Portal &p : portals)
        if (p.node == node)
            return p;
    Portal added;
    added.node = std::string(node);
    portals.push_back(std::move(added));
    return portals.back();
}

// Decides which records are erased, so a new Portal setting must be tested here too, or a record
// holding nothing else would be lost. A cliff_mm of 0 still counts as set, because the test is for
// presence.
bool says_nothing(const Portal &p) {
    return p.shift_mm == 0 && !p.width_mm && !p.height_mm && !p.style && !p.cliff_mm && !p.with;
}

void set_width(Editor &ed, std::string_view node, double width_mm, double default_mm) {
    change(ed, node, [&](Portal &p) { p.width_mm = unless_default(width_mm, default_mm); });
}

void set_height(Editor &ed, std::string_view node, double height_mm, double default_mm) {
    change(ed, node, [&](Portal &p) { p.height_mm = unless_default(height_mm, default_mm); });
}

void set_style(Editor &ed, std::string_view node, std::optional<WallStyle> style) {
    change(ed, node, [&](Portal &p) { p.style = style; });
}

void set_cliff(Editor &ed, std::string_view node, bool on, double cliff_mm) {
    change(ed, node, [&](Portal &p) { p.cliff_mm = on ? std::optional(cliff_mm) : std::nullopt; });
}

void set_cliff_mm(Editor &ed, std::string_view node, double cliff_mm) {
    // Stores a value even where none was set, so this also gives a cliff to a portal without one;
    // set_cliff with `on` false takes it away.
    change(ed, node, [&](Portal &p) { p.cliff_mm = std::round(cliff_mm); });
}

void set_with(Editor &ed, std::string_view node, std::optional<std::string> with) {
    // The move is sound because change runs the callback at most once.
    change(ed, node, [&](Portal &p) { p.with = std::move(with); });
}

void set_shift(Editor &ed, std::string_view node, double shift_mm) {
    const std::vector<PortalPlacement> placements = tunnel_portals(ed.layout());
    const PortalPlacement *placed = nullptr;
    for (const PortalPlacement &p : placements)
        if (p.node == node)
            placed = &p;
    // Infinite and NaN shifts stop here, before they can reach the layout.
    if (!placed || !std::isfinite(shift_mm))
        return;
    // Measured against the placement before the edit, so the partner moves by the distance
    // travelled, not to the same shift.
    const double delta = shift_mm - placed->shift_mm;
    const std::optional<std::string> partner = placed->with;
    change_portals(ed, [&](std::vector<Portal> &portals) {
        // This write is complete before the partner is looked up, since that lookup may append and
        // move the records.
        find_or_add(portals, node).shift_mm = shift_mm;
        if (partner) {
            Portal &other = find_or_add(portals, *partner);
            // Going from 10 to 12.5 gives a delta of 2.5; a partner at 3.2 reaches 5.7, which
            // rounds to 5.5.
            other.shift_mm = std::round((delta + other.shift_mm) * 2) * 0.5;
        }
    });
}

void style_all(Editor &ed, WallStyle style) {
    Terrain t = ed.layout().terrain ? *ed.layout().terrain : Terrain{};
    t.portal_style = style;
    // A portal's own style would override the common one, so it is cleared; a record that held
    // nothing else is then erased below.
    for (Portal &p : t.portals)
        p.style.reset();
    std::erase_if(t.portals, says_nothing);
    edit::SetTerrain command;
    static_cast<Terrain &>(command) = std::move(t);
    (void)ed.apply(edit::EditCommand(std::move(command)));
}

void reset(Editor &ed, std::string_view node) {
    change_portals(ed, [&](std::vector<Portal> &portals) {
        std::erase_if(portals, [&](const Portal &p) { return p.node == node; });
    });
}

std::vector<StyleItem> style_items(std::optional<WallStyle> common) {
    const auto name = [](WallStyle w) { return i18n::tr("wall-" + std::string(json::name(w))); };
    std::vector<StyleItem> out;
    // The entry without a style matches what set_style takes to clear a portal's own. With no
    // common style set, its text names natural stone.
    out.push_back({std::nullopt, i18n::tr("portal-style-every",
                                          {{"style", name(common.value_or(WallStyle::natural_stone))}})});
    for (WallStyle w : {WallStyle::natural_stone, WallStyle::ashlar, WallStyle::concrete,
                        WallStyle::brick, WallStyle::rock})
        out.push_back({w, name(w)});
    return out;
}

std::optional<std::string> find_partner(std::span<const PortalPlacement> placements,
                                        const PortalPlacement &p, double k) {
    if (p.with)
        return std::nullopt;
    const double h = p.heading * std::numbers::pi / 180;
    const Vec2 d{std::cos(h), std::sin(h)}, n{-std::sin(h), std::cos(h)};
    std::optional<std::string> best;
    double best_lateral = 0;
    for (const PortalPlacement &c : placements) {
        if (c.node == p.node || c.with)
            continue;
        // fmod keeps the sign of the difference, hence the correction. Headings 355 and 10 give
        // -345, then 15, which passes; 350 and 10 give exactly 20, which doesn't. Opposite
        // headings never pair.
        double a = std::fmod(c.heading - p.heading, 360.0);
        if (a < 0)
            a += 360;
        if (!(std::min(a, 360 - a) < 20))
            continue;
        const Vec2 v = c.pos - p.pos;
        // `n` is `d` turned by 90°, so the offset splits into beside and along the track. At scale
        // 160, `k` is about 0.54: beside must lie between about 10.9 and 81.6 mm, along below 43.5
        // mm.
        const double lateral = std::abs(n.x * v.x + n.y * v.y);
        const double along = std::abs(d.x * v.x + d.y * v.y);
        if (!(lateral > 20 * k && lateral < 150 * k && along < 80 * k))
            continue;
        if (!best || lateral < best_lateral) {
            best = c.node;
            best_lateral = lateral;
        }
    }
    return best;
}

} // namespace cv::gui::portals
