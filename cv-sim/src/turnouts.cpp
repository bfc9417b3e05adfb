/*
 * Starts turnout moves, either towards a position given by index or from port colours arriving one
 * at a time. Both ways end in schedule_turnout, which sets the target and the due tick but leaves
 * `position` alone.
 */
#include <algorithm>

#include "cv/base/check.hpp"
#include "cv/sim/lib.hpp"
#include "named.hpp"
#include "ticks.hpp"

namespace cv::sim {

TurnoutState TurnoutState::initial(const Turnout &t) {
    TurnoutState s;
    // An unknown default name falls back to the first position; the check after it covers a
    // turnout with no positions.
    s.position = index_of_name(t.positions, t.default_position).value_or(0);
    if (s.position < t.positions.size())
        s.port_colours = t.positions[s.position].ports;
    s.target = s.position;
    return s;
}

void Sim::schedule_turnout(std::size_t turnout, std::size_t position) {
    CV_CHECK(turnout < turnouts.size(), "turnout index outside the simulator");
    const Turnout &t = layout.turnouts[turnout];
    u64 switch_ms = t.switch_time_ms.value_or(config.default_switch_ms);
    TurnoutState &st = turnouts[turnout];
    st.due_tick = saturating_add(tick_count, ticks_for(switch_ms, config.tick_ms));
    st.moving = true;
    st.target = position;
    // Only ever lowered here, so it is no later than the move just scheduled.
    turnout_due_first = std::min(turnout_due_first, st.due_tick);
}

void Sim::set_turnout_position(std::size_t turnout, std::size_t position) {
    CV_CHECK(turnout < turnouts.size(), "turnout index outside the simulator");
    const Turnout &t = layout.turnouts[turnout];
    CV_CHECK(position < t.positions.size(), "turnout position outside the turnout");
    if (!t.positions[position].ports.empty())
        turnouts[turnout].port_colours = t.positions[position].ports;
    schedule_turnout(turnout, position);
}

void Sim::take_turnout_colour(std::size_t turnout, std::size_t port, PortColor colour) {
    CV_CHECK(turnout < turnouts.size(), "turnout index outside the simulator");
    TurnoutState &st = turnouts[turnout];
    if (port < st.port_colours.size())
        st.port_colours[port] = colour;
    const Turnout &t = layout.turnouts[turnout];
    // Colours arrive port by port, so a mix that fits no position moves nothing; the first
    // position that fits wins.
    for (std::size_t p = 0; p < t.positions.size(); ++p)
        if (t.positions[p].ports == st.port_colours) {
            schedule_turnout(turnout, p);
            return;
        }
}

} // namespace cv::sim
