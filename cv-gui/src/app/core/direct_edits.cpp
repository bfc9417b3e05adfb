// Changes of the plan's records that the panels, tools and menus make in
// place rather than through an edit command, and the Delete action's
// removal of the one selected object. Each goes through the session's
// frame, so locked layers are guarded and a change that changes nothing
// leaves no step.

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/canvas/track/connect.hpp"
#include "app/run/developer_tools.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/sections.hpp"

namespace cv::gui {

namespace {

// Returns a pointer into the vector, or null when no record has the id. It holds only until the
// vector grows, shrinks or moves, so use it within the same change.
template <class R> R *by_id(std::vector<R> &records, std::string_view id) {
    auto it = std::find_if(records.begin(), records.end(), [&](const R &r) { return r.id == id; });
    return it == records.end() ? nullptr : &*it;
}

} // namespace

// Runs the change as one guarded undo step and hands an error back without showing it. A change
// that left the layout as it was still succeeds, but neither raises the edit count nor calls
// layout_changed().
Status App::try_edit(const std::function<Status(Layout &)> &change) {
    CV_TRY(refuse_while_opening());
    auto changed = session.change(i18n::tr("undo-edit"), edit::Guard::guarded, change);
    if (!changed.ok())
        return changed.take_error();
    if (*changed) {
        edit_count += 1;
        layout_changed();
    }
    return {};
}

// Adapts a change that cannot fail to try_edit(), and puts a refusal on the status line. Callers
// that have nothing to add can therefore drop the result.
Status App::edit_layout(const std::function<void(Layout &)> &change) {
    auto done = try_edit([&](Layout &l) -> Status {
        change(l);
        return {};
    });
    if (!done.ok())
        status = done.error();
    return done;
}

void App::close_listed_gaps(const std::vector<plan_edit::Bridge> &pairs) {
    std::size_t closed = 0;
    auto done = edit_layout([&](Layout &l) {
        // Reset inside the change, so the count fits its latest run even if the change were run
        // more than once. All pairs are joined in a single change and so share one undo step.
        closed = 0;
        // A pair that cannot be joined is passed over: the others still close.
        for (const auto &pair : pairs)
            if (join_ends(l, pair).ok())
                ++closed;
    });
    // Written only on success; after a failure the line already holds the error from
    // edit_layout().
    if (done.ok())
        status = fmt::format("closed {} gaps", closed);
}

void App::close_gap(const plan_edit::Bridge &pair, bool from_menu) {
    tools::close_gap(*this, pair, from_menu);
}

void App::leave_gap_open(const plan_edit::Bridge &pair) {
    tools::leave_gap_open(*this, pair);
}

void App::swap_slip_positions(const std::vector<std::string> &turnouts, std::string_view a,
                              std::string_view b) {
    (void)edit_layout([&](Layout &l) { swap_position_legs(l, turnouts, a, b); });
}

void App::flip_port_colour(std::string_view turnout, std::size_t port) {
    (void)edit_layout([&](Layout &l) { flip_turnout_port(l, turnout, port); });
}

void App::gap_tool_click(std::string_view edge, double offset_mm) {
    developer_tools::add_gap_at(*this, edge, offset_mm);
}

void App::section_tool_click(std::string_view edge, double offset_mm, bool shift) {
    developer_tools::extend_section_at(*this, edge, offset_mm, shift);
}

void App::point_tool_click(std::string_view edge, double offset_mm) {
    developer_tools::add_point_sensor_at(*this, edge, offset_mm);
}

void App::set_detector_address(std::string_view id, int address) {
    // Zero and negative numbers clear the address, larger ones are capped at 4096. The cap comes
    // before the narrowing cast, which would otherwise wrap 65537 round to 1.
    const std::optional<std::uint16_t> value =
        address > 0 ? std::optional(static_cast<std::uint16_t>(std::min(address, 4096)))
                    : std::nullopt;
    (void)edit_layout([&](Layout &l) {
        // The id is looked up among both sections and point sensors, so the caller needn't say
        // which kind of detector it means.
        if (Section *s = by_id(l.sections, id))
            s->address = value;
        if (PointSensor *p = by_id(l.point_sensors, id))
            p->address = value;
    });
}

void App::set_turnout_trailing(std::string_view turnout, std::optional<Trailing> trailing) {
    (void)edit_layout([&](Layout &l) {
        // An unknown id leaves the layout untouched, which try_edit() treats as a success without
        // an edit.
        if (Turnout *t = by_id(l.turnouts, turnout))
            t->trailing = trailing;
    });
}

void App::set_turnout_start(std::string_view turnout, std::string_view position) {
    (void)edit_layout([&](Layout &l) {
        if (Turnout *t = by_id(l.turnouts, turnout))
            t->default_position = std::string(position);
    });
}

void App::set_gap_values(std::string_view gap, double offset_mm, Rail rail) {
    (void)edit_layout([&](Layout &l) {
        if (Gap *g = by_id(l.gaps, gap)) {
            g->offset_mm = offset_mm;
            g->rail = rail;
        }
        // Sections are refreshed in the same change as the gap's new values, so one undo takes
        // both back. delete_selected() does likewise when it removes a gap.
        refresh_piece_sections(l);
    });
}

void App::set_buffer_stop(std::string_view node, bool buffer) {
    (void)edit_layout([&](Layout &l) {
        // Doesn't stop at the first match: all track ends recorded at this node get the flag.
        for (TrackEnd &e : l.track_ends)
            if (e.node == node)
                e.buffer = buffer;
    });
}

void App::recompute_sections() {
    (void)edit_layout([](Layout &l) { refresh_piece_sections(l); });
}

void App::set_table_start(std::size_t table, std::string_view position) {
    (void)edit_layout([&](Layout &l) {
        // Tables are addressed by index, not by id; an index past the end changes nothing.
        if (table < l.tables.size())
            l.tables[table].default_position = std::string(position);
    });
}

void App::add_reed(std::string_view edge, double offset_mm, std::optional<std::uint16_t> address) {
    cars::place_reed(*this, edge, offset_mm, address);
}

void App::delete_selected() {
    using K = Selection::Kind;
    // A copy, because the edits below may lead to the selection being changed while the id is
    // still needed.
    const Selection s = selection;
    // Pieces and blocks are removed by edit commands through apply(), while sections, gaps and
    // point sensors are removed in place through edit_layout().
    switch (s.kind) {
    case K::Piece: {
        edit::Delete d;
        d.edges = {s.id};
        (void)apply(edit::EditCommand(std::move(d)));
        break;
    }
    case K::Block:
        (void)apply(edit::EditCommand(edit::RemoveBlock{s.id}));
        break;
    case K::Section:
        (void)edit_layout([&](Layout &l) { remove_section(l, s.id); });
        break;
    case K::Gap:
        (void)edit_layout([&](Layout &l) {
            remove_gap(l, s.id);
            refresh_piece_sections(l);
        });
        break;
    case K::PointSensor:
        (void)edit_layout([&](Layout &l) { remove_point_sensor(l, s.id); });
        break;
    // Other kinds of selection return here, before the reset below, and so stay selected.
    default:
        return;
    }
    selection = Selection{};
}

// The first source that is set wins, in the order listed: a part hovered in the palette hides one
// being dragged, and the last part used counts only when the other three are empty. The caller
// gets a copy, or none if all four are empty.
std::optional<PartKey> App::part_in_hand() const {
    for (const auto *source : {&palette_hover, &palette_drag, &palette_part, &last_part})
        if (*source)
            return **source;
    return std::nullopt;
}

} // namespace cv::gui
