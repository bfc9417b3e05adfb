// Any layout the file reader takes either refuses to simulate with a message
// or gives a simulator that survives placing trains everywhere, block ends,
// accessory commands on every address in use and table moves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/layout/file/layout_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"

namespace {

// Bounds the work per input; the interesting faults show on small plans.
constexpr std::size_t kMost = 16;

} // namespace

// No result is compared here, so a fault shows only as a crash, a hang or a sanitizer report. The
// steps share one simulator, and each starts from the state the earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto layout = cv::layout_from_json(text);
    if (!layout.ok())
        return 0;
    // The layout is moved from here, so the code below must read it through the simulator and not
    // through the local result.
    auto sim = cv::sim::Sim::create(std::move(*layout), cv::sim::SimConfig{});
    if (!sim.ok())
        return 0;
    cv::sim::Sim &s = *sim;
    s.set_trains(cv::sim::demo::trains());
    const cv::Layout &l = s.layout;
    // A plan with 40 blocks has its first 16 visited, one with 5 has all 5, and an empty list
    // skips the loop.
    for (std::size_t b = 0; b < std::min(l.blocks.size(), kMost); ++b) {
        for (const cv::sim::BlockEnd &e : cv::sim::block_ends(s, b))
            (void)cv::sim::describe_end(e);
        (void)s.place_in_block("3", l.blocks[b].id, "AtoB", 250);
    }
    // The train goes to the middle of the edge, so a 400 mm edge gives 200. Then the placements
    // the simulator reports are fed back to it.
    for (std::size_t e = 0; e < std::min(l.edges.size(), kMost); ++e) {
        (void)s.place({"F1", {l.edges[e].id, l.edges[e].length_mm / 2, cv::Dir::BtoA}, {}});
        for (const cv::Placement &p : s.placements())
            (void)s.place(p);
    }
    for (std::size_t t = 0; t < std::min(l.turnouts.size(), kMost); ++t) {
        // The ports of one turnout are not capped by kMost.
        for (const cv::Port &p : l.turnouts[t].ports) {
            s.command(cv::sim::cmd::Accessory{p.address, cv::sim::Position::Red}, p.interface);
            s.apply_command(cv::sim::cmd::Accessory{p.address, cv::sim::Position::Green});
        }
        for (const cv::TurnoutPosition &p : l.turnouts[t].positions)
            s.apply_command(cv::sim::cmd::SetTurnout{l.turnouts[t].id, p.name});
    }
    for (std::size_t t = 0; t < std::min(l.tables.size(), kMost); ++t) {
        // With both loops capped, at most 16 * 16 = 256 table moves run per input.
        for (std::size_t p = 0; p < std::min(l.tables[t].positions.size(), kMost); ++p) {
            s.move_table(t, p);
            (void)s.table_position(t);
            (void)s.set_table_position(t, l.tables[t].positions[p].name);
        }
        // The address is optional and must be tested before it is dereferenced.
        if (l.tables[t].address)
            s.apply_command(
                cv::sim::cmd::Accessory{*l.tables[t].address, cv::sim::Position::Green});
    }
    for (std::size_t k = 0; k < std::min(l.signals.size(), kMost); ++k)
        for (const cv::Port &p : l.signals[k].ports)
            s.apply_command(cv::sim::cmd::Accessory{p.address, cv::sim::Position::Green});
    for (std::size_t k = 0; k < std::min(l.cable_cars.size(), kMost); ++k)
        (void)s.cable_car_cabins(k);
    (void)s.active_sensors();
    (void)s.unpowered_sections();
    (void)s.frame_signals();
    return 0;
}
