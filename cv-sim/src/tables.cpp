/*
 * Moves tables between their stops and keeps cut edges, carried trains and track feedback in line
 * with them. Accessory colours reach take_table_op_colour, which collects them until a command is
 * complete and then calls move_table or queues the stop; move_table starts a timed move, while
 * set_table_position puts the table in place at once. Both change the TableState first and only
 * then recompute `edge_cut` and call update_table_feedback, because these read the current stop
 * and the moving flag from it.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/base/saturate.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/lookups.hpp"
#include "named.hpp"
#include "ticks.hpp"

namespace cv::sim {

// Gives the sensors of the tracks that lie at either end of the table at `stop`, matched by node.
// A stop without track nodes gives an empty list, which update_table_feedback takes as nothing
// occupied.
std::vector<FeedbackEntry> table_feedback_entries(const Layout &layout, const Table &table,
                                                  std::size_t stop) {
    std::vector<FeedbackEntry> out;
    auto nodes = table.track_nodes(layout, stop);
    if (!nodes)
        return out;
    for (const TableTrack &track : table.ov_tracks)
        if ((track.node == nodes->a || track.node == nodes->b) && track.sensor)
            out.push_back({track.sensor->interface, track.sensor->address,
                           fmt::format("{} track {}", table.id, track.nr)});
    return out;
}

// Each address from the table's own upwards stands for two stops, red the even index and green the
// odd one. With a table at address 10, address 11 red is stop 2 and 11 green is stop 3; a stop
// past the last position is dropped.
std::vector<TableStop> tables_on_accessory(const std::vector<Table> &tables, std::uint16_t address,
                                           PortColor colour) {
    std::vector<TableStop> out;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Table &table = tables[t];
        if (table.ov_id || !table.address || address < *table.address)
            continue;
        // Two stops per address: 65535 addresses need 17 bits.
        std::uint32_t stop =
            (std::uint32_t{address} - *table.address) * 2 + (colour == PortColor::green ? 1u : 0u);
        if (stop < table.positions.size())
            out.push_back({t, stop});
    }
    return out;
}

// One flag per edge of the layout. With stops on edges 4, 5 and 4 and the table at rest at the
// first, the loop cuts 5 and 4, and the last write opens 4 again; it must therefore come after the
// loop.
std::vector<bool> Sim::edge_cut_flags() const {
    std::vector<bool> cut(layout.edges.size(), false);
    for (std::size_t t = 0; t < layout.tables.size() && t < tables.size(); ++t) {
        const Table &table = layout.tables[t];
        const TableState &st = tables[t];
        for (std::size_t i = 0; i < table.positions.size(); ++i)
            if (i != st.current)
                if (auto e = index.edge(table.positions[i].edge))
                    cut[*e] = true;
        // The stop it stands at stays connected, also when another stop
        // shares its edge.
        if (st.current < table.positions.size())
            if (auto e = index.edge(table.positions[st.current].edge))
                cut[*e] = st.moving;
    }
    return cut;
}

std::vector<TablePlacement> Sim::table_placements() const {
    std::vector<TablePlacement> out;
    for (std::size_t t = 0; t < layout.tables.size() && t < tables.size(); ++t) {
        const Table &table = layout.tables[t];
        const std::size_t at = tables[t].current;
        if (at < table.positions.size() && at != table.default_position_index())
            out.push_back({table.id, table.positions[at].name});
    }
    return out;
}

// A train is listed as wholly on the track when all steps of its path use the stop's edge, as
// partly when only some do, and not at all otherwise. Indices out of range give two empty lists.
TableTrains Sim::trains_on_table_track(std::size_t table, std::size_t stop) const {
    TableTrains out;
    if (table >= layout.tables.size() || stop >= layout.tables[table].positions.size())
        return out;
    auto edge = index.edge(layout.tables[table].positions[stop].edge);
    if (!edge)
        return out;
    for (const SimTrain &t : trains) {
        bool any = false, all = true;
        for (const PathStep &s : t.path.steps) {
            if (s.edge == *edge)
                any = true;
            else
                all = false;
        }
        if (any)
            (all ? out.wholly : out.partly).push_back(t.name);
    }
    return out;
}

void Sim::carry_table_trains(std::size_t table, std::size_t from, std::size_t to) {
    if (table >= layout.tables.size())
        return;
    const Table &tb = layout.tables[table];
    if (from >= tb.positions.size() || to >= tb.positions.size())
        return;
    auto from_edge = index.edge(tb.positions[from].edge);
    auto to_edge = index.edge(tb.positions[to].edge);
    if (!from_edge || !to_edge)
        return;
    const double len = index.edge_lengths[*to_edge];
    for (SimTrain &t : trains) {
        // Only a train with its whole path on the old edge moves along; one that reaches onto
        // another edge would have its path torn apart.
        bool wholly = std::all_of(t.path.steps.begin(), t.path.steps.end(),
                                  [&](const PathStep &s) { return s.edge == *from_edge; });
        if (!wholly)
            continue;
        for (PathStep &s : t.path.steps)
            s.edge = *to_edge;
        // Bridges of different stops may differ in length; the train stays
        // on the new one.
        t.path.front_mm = std::clamp(t.path.front_mm, 0.0, len);
        t.path.rear_mm = std::clamp(t.path.rear_mm, 0.0, len);
    }
}

void Sim::update_table_feedback(std::size_t table) {
    CV_CHECK(table < tables.size(), "table index outside the simulator");
    const TableState &st = tables[table];
    std::vector<FeedbackEntry> now;
    // A move or a queued stop empties the list, so sensors that were on are reported off until the
    // table rests with nothing queued.
    if (!st.moving && !st.queued)
        now = table_feedback_entries(layout, layout.tables[table], st.current);
    std::vector<FeedbackEntry> old = std::move(table_feedback[table].entries);
    table_feedback[table].entries = now;
    auto contains = [](const std::vector<FeedbackEntry> &list, const FeedbackEntry &e) {
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    // Only differences become events, the releases first: from sensors A and B to B and C, A goes
    // off, C goes on and B stays silent.
    for (const FeedbackEntry &e : old)
        if (!contains(now, e))
            push_event(event::Sensor{e.address, false, e.sensor, e.interface});
    for (const FeedbackEntry &e : now)
        if (!contains(old, e))
            push_event(event::Sensor{e.address, true, e.sensor, e.interface});
}

void Sim::move_table(std::size_t table, std::size_t stop) {
    if (table >= tables.size())
        return;
    const Table &tb = layout.tables[table];
    TableState &st = tables[table];
    if (stop >= tb.positions.size()) {
        push_event(event::Ignored{
            fmt::format("table {} has no stop {}", tb.id, static_cast<u64>(stop) + 1)});
        return;
    }
    if (st.moving) {
        push_event(event::Ignored{fmt::format("table {} is moving", tb.id)});
        return;
    }
    if (stop == st.current)
        return;
    TableTrains on = trains_on_table_track(table, st.current);
    // A train standing half on the bridge blocks the move: nothing of the state has changed yet,
    // and the event names the trains.
    if (!on.partly.empty()) {
        push_event(event::TableMovedUnderTrain{tb.id, std::move(on.partly)});
        return;
    }
    // saturate_cast: NaN gives 0, values past the range the largest tick count.
    u64 ms = saturate_cast<u64>(tb.travel_time(layout, st.current, stop) * 1000.0);
    // A move lasts at least one tick, even with a travel time of zero. With ticks of 20 ms, 2500
    // ms take 125 ticks and 2510 ms take 126.
    u64 ticks = std::max<u64>(ticks_for(ms, config.tick_ms), 1);
    st.moving = true;
    st.from = st.current;
    st.to = stop;
    st.start_tick = tick_count;
    st.end_tick = saturating_add(tick_count, ticks);
    edge_cut = edge_cut_flags();
    update_table_feedback(table);
}

Status Sim::set_table_position(std::size_t table, std::string_view stop) {
    if (table >= tables.size())
        return fail("no such table");
    const Table &tb = layout.tables[table];
    auto i = index_of_name(tb.positions, stop);
    if (!i)
        return fail(fmt::format("{}: no position {}", tb.id, stop));
    // Trains are carried while `current` still names the old stop; after the assignment below
    // their edge could no longer be told.
    carry_table_trains(table, tables[table].current, *i);
    TableState &st = tables[table];
    // A running move and a queued stop are both dropped, also when the table is already at the
    // stop asked for.
    st.moving = false;
    st.queued.reset();
    st.current = *i;
    edge_cut = edge_cut_flags();
    update_table_feedback(table);
    return {};
}

TablePose Sim::table_position(std::size_t table) const {
    CV_CHECK(table < tables.size() && table < layout.tables.size(),
             "table index outside the simulator");
    const Table &tb = layout.tables[table];
    const TableState &st = tables[table];
    auto angle = [&](std::size_t i) -> std::optional<double> {
        return i < tb.positions.size() ? tb.positions[i].angle_deg : std::nullopt;
    };
    if (!st.moving)
        return {angle(st.current), false};
    double f = 1;
    if (st.end_tick > st.start_tick) {
        // The share of the move done so far, from 0 at the start tick to 1 at the end tick and
        // after it.
        u64 done = tick_count > st.start_tick ? tick_count - st.start_tick : 0;
        f = std::min(static_cast<double>(done) / static_cast<double>(st.end_tick - st.start_tick),
                     1.0);
    }
    std::optional<double> h = angle(st.from);
    if (!h)
        return {std::nullopt, true};
    // The table turns the shorter way, with exactly half a turn taken as positive. From 350 to 10
    // degrees the remainder is -340, which becomes 20, so halfway it shows 360; the result is not
    // wrapped. A target without an angle counts as 0.
    double d = std::fmod(angle(st.to).value_or(0.0) - *h, 360.0);
    if (d < 0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return {*h + f * d, true};
}

// True means that the table listens to this port, not that it will move: the colour may only
// complete part of a command, or lead to no stop. False leaves the remembered colours untouched.
bool Sim::take_table_op_colour(std::size_t table, std::uint16_t address, PortColor colour,
                               const std::optional<std::string> &interface) {
    CV_CHECK(table < tables.size(), "table index outside the simulator");
    const Table &tb = layout.tables[table];
    auto answers = [&](const TableOp &op) {
        return port_answers(op.port, address, interface);
    };
    auto any_answers = [&](const std::vector<TableOp> &ops) {
        return std::any_of(ops.begin(), ops.end(), answers);
    };
    bool track_answers = std::any_of(tb.ov_tracks.begin(), tb.ov_tracks.end(),
                                     [&](const TableTrack &t) { return any_answers(t.ops); });
    bool turn_answers = any_answers(tb.ov_turn);
    if (!track_answers && !turn_answers)
        return false;
    TableFeedback &fb = table_feedback[table];
    fb.op_colours[address] = colour;
    // A command is complete once the last colour seen at each of its addresses is the wanted one.
    // With 20 green and 21 red wanted, 20 green alone is only noted, and 21 red then completes it.
    // An empty list would pass, so any_answers is asked first.
    auto complete = [&](const std::vector<TableOp> &ops) {
        return std::all_of(ops.begin(), ops.end(), [&](const TableOp &op) {
            auto it = fb.op_colours.find(op.port.address);
            return it != fb.op_colours.end() && it->second == op.color;
        });
    };
    const TableState &st = tables[table];
    // The next track is counted from where the table will end up, not from where it is, so turn
    // commands given during a move add up.
    std::size_t effective = st.queued ? *st.queued : st.moving ? st.to : st.current;
    std::optional<std::size_t> target;
    bool chosen = false;
    if (turn_answers && complete(tb.ov_turn)) {
        target = tb.track_after(layout, effective);
        fb.op_colours.clear();
        if (target)
            fb.turned = !fb.turned;
        chosen = true;
    } else {
        for (const TableTrack &track : tb.ov_tracks) {
            if (!any_answers(track.ops) || !complete(track.ops))
                continue;
            auto from = tb.track_from_node(layout, track.node);
            auto to = tb.track_to_node(layout, track.node);
            // A track may be reached with either end of the bridge. `turned` picks which end is
            // preferred on a turntable, and the other serves when that one has no stop.
            if (tb.kind == TableKind::turn && fb.turned)
                target = to ? to : from;
            else
                target = from ? from : to;
            fb.op_colours.clear();
            chosen = true;
            break;
        }
    }
    if (chosen && target) {
        TableState &s = tables[table];
        if (s.moving) {
            // During a move the new target replaces an earlier queued one; asking for the stop it
            // is heading to just empties the queue. At rest the move starts directly.
            if (*target == s.to)
                s.queued.reset();
            else
                s.queued = *target;
            update_table_feedback(table);
        } else {
            move_table(table, *target);
        }
    }
    return true;
}

} // namespace cv::sim
