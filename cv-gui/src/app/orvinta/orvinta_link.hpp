#pragma once
// What the developer panel shows of the Orvinta link without drawing it:
// whether Orvinta's registry is known, and the checklist with its counts,
// built again only when the registry, the plan or the trains changed.

#include <cstdint>
#include <string>

#include "cv/layout/trains.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::gui {

class App;

// The checklist of one (registry, plan, trains) state.
struct OvChecklistCache {
    std::uint64_t registry_generation = 0;
    std::uint64_t layout_revision = 0;
    TrainsFile trains;
    ov::OvChecklist list;
    ov::ChecklistCounts counts;
    std::string counts_text; // "blocks 2/5, locos 1/3, sensors 7/12, switches 4/4"
    bool operator==(const OvChecklistCache &) const = default;
};

// Known when Orvinta has any sensor, block, switch, loco, car, train or
// turntable; interfaces and tracks alone do not count.
bool ov_registry_known(const ov::OvRegistry &r);

// "<kind> <assigned>/<total>" per kind, in the counts' order, joined by ", ".
std::string ov_counts_text(const ov::ChecklistCounts &counts);

// Whether the row counts as assigned, as the counts judge it.
bool ov_row_done(const ov::SensorRow &row);
bool ov_row_done(const ov::TurntableRow &row);

// Whether a controller (Orvinta) is connected to the editor's server.
bool ov_connected(const App &app);

// The open mapping proposal with one tick per proposed item.
struct ProposalState {
    ov::Proposal proposal;
    ov::ProposalTicks ticks;

    // Every switch ticked, every sensor unless it is only guessed, every new
    // section; no new point sensor.
    static ProposalState open(ov::Proposal proposal);
    // Over the four tick lists.
    std::size_t ticked() const;
    void tick_all(bool on);
    bool operator==(const ProposalState &) const = default;
};

// "proposed {} switch(es), {} sensor(s), {} new section(s), {} new point
// sensor(s) from {} switch(es); {} problem(s)".
std::string proposal_status(const ov::Proposal &p);
// "From {}:", the seeds' names, or their number when more than 6.
std::string proposal_from_text(const ov::Proposal &p);

} // namespace cv::gui
