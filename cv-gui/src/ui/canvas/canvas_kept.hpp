#pragma once
// What the canvas keeps between the frames of one UI context
// (`ui::Context::canvas`): the plan's layers as painted, the hover label
// with what it was searched for, the current end's pulse, and the facts of
// the plan that the canvas, the palette and the inspector read every frame.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/plan_facts.hpp"
#include "ui/canvas/hover_label.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace cv::gui::ui {

struct CanvasKept {
    RetainedPlan plan_layers;
    canvas::HoverLabelKept hover_label;
    tools::EndPulse end_pulse;
    // The plan's systems, part numbers, piece count and near gaps of its
    // last revision.
    PlanFacts plan_facts;
    // What the blades last came to rest on: the plan's revision, each
    // turnout's target (`blade_targets`) and the blades as they then stood,
    // in their map's order. The same again leaves them at rest, without
    // their map made anew by id: on the club-made plan that took a sixth
    // of the window's thread in every frame.
    struct BladesRest {
        std::uint64_t revision = 0;
        std::vector<double> targets, values;
    };
    std::optional<BladesRest> blades_rest;
};

} // namespace cv::gui::ui
