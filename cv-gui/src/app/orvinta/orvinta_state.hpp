#pragma once
// The Orvinta link's state between frames: the link itself (registries,
// the send to the Dispatcher under way), the checklist, the developer
// panel's mapping proposal and choosers. `App` derives from it.

#include <cstdint>
#include <optional>

#include "app/orvinta/orvinta_link.hpp"
#include "app/orvinta/ov_choosers.hpp"
#include "cv/orvinta/link.hpp"

namespace cv::gui {

struct OrvintaState {
    // The Orvinta link (app/orvinta/orvinta_link.cpp); `App` names its fields.
    ov::Link ov_link;
    // `edit_count` right after the send's own undo step: the answers fold
    // into that step while no other step came between.
    std::optional<std::uint64_t> dispatch_step;
    // Counts every new registry (live or from a snapshot): the checklist is
    // built again when it moves.
    std::uint64_t ov_generation = 0;
    std::optional<OvChecklistCache> ov_checklist_cache;
    // The developer panel's open mapping proposal, and the choosers' rows
    // of the element being mapped (app/orvinta/ov_choosers.cpp).
    std::optional<ProposalState> ov_proposal;
    std::optional<OvChoices> ov_sensor_rows, ov_switch_rows;
    bool dispatch_draw = false; // "also draw a track plan"

    // What opening another plan drops: the mapping proposal and the
    // choosers' rows. The link follows the server, not the plan.
    void forget_plan();
    // Esc drops nothing of the link.
    void cancel() {}
    bool operator==(const OrvintaState &) const = default;
};

} // namespace cv::gui
