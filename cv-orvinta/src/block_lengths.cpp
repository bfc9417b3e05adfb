#include "block_lengths.hpp"

#include <optional>

#include "cv/orvinta/dispatch.hpp"
#include "cv/sim/blocks.hpp"
#include "cv/sim/lib.hpp"

namespace cv::ov {

namespace detail {

std::map<std::string, double>
block_lengths(const Layout &l, const std::map<std::string, edit::blocks::BlockMeasure> &proposal) {
    std::map<std::string, double> out;
    // The simulator is built only when the proposal leaves a block out: a
    // whole simulator for lengths the proposal already has would be wasted.
    std::optional<Result<sim::Sim>> sim;
    for (const Block &b : l.blocks) {
        if (auto it = proposal.find(b.id); it != proposal.end()) {
            out[b.id] = it->second.length_mm;
            continue;
        }
        if (!sim) {
            sim::SimConfig config;
            config.tick_ms = 10;
            config.seed = 0;
            config.default_switch_ms = 300;
            config.clearance_mm = 45.0;
            sim.emplace(sim::Sim::create(l, config));
        }
        if (!sim->ok())
            continue;
        if (auto len = sim::block_length(**sim, b.id))
            out[b.id] = *len;
    }
    return out;
}

} // namespace detail

std::map<std::string, double> measure_block_lengths(const Layout &l) {
    return detail::block_lengths(l, edit::blocks::measure(l));
}

} // namespace cv::ov
