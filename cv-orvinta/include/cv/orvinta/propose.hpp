#pragma once
// "Propose the rest": from the switches assigned so far, Orvinta's drawn
// plan is matched to the track and the assignments still missing come back
// as a proposal, every conflict with an existing assignment named. Applying
// the ticked items changes the layout in place.

#include <optional>
#include <string>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/orvinta/matching.hpp"
#include "cv/orvinta/placing.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

struct SwitchAssignment {
    std::string switch_; // Orvinta uuid; "switch" in files
    std::string turnout;
    bool operator==(const SwitchAssignment &) const = default;
};

struct Proposal {
    std::vector<SwitchAssignment> switches;
    std::vector<SectionAssignment> sensors;
    std::vector<NewSection> new_sections;
    std::vector<NewPointSensor> new_points;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::vector<std::string> unreached;       // drawn runs no stretch covered
    std::vector<std::string> undrawn_sensors; // addressed sensors on no stretch
    std::vector<std::string> seeds;           // seed turnout ids
    bool operator==(const Proposal &) const = default;
};

// The proposal with the matching and block placing it came from.
struct ProposalRun {
    Proposal proposal;
    PlanMatch match;
    BlockPlan blocks;
};

// None when the plan has no element or no element is assigned to a turnout.
std::optional<Proposal> propose_rest(const json::Value &registries, const OvRegistry &registry,
                                     const Layout &l);
std::optional<ProposalRun> propose_rest_run(const json::Value &registries,
                                            const OvRegistry &registry, const Layout &l);

struct ProposalTicks {
    std::vector<bool> switches;
    std::vector<bool> sensors;
    std::vector<bool> new_sections;
    std::vector<bool> new_points;
    bool operator==(const ProposalTicks &) const = default;
};

// Applies the ticked items in order, then derives the blocks. An item whose
// edge, section or turnout is gone is skipped with "<name>: <id> is no longer
// in the layout"; one failing item does not stop the others.
std::vector<std::string> apply_proposal(Layout &l, const OvRegistry &registry,
                                        const Proposal &proposal, const ProposalTicks &ticks);

} // namespace cv::ov
