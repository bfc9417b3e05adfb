#pragma once
// What the canvas keeps between the frames of one UI context
// (`ui::Context::canvas`): the plan's layers as painted, the hover label
// with what it was searched for, the current end's pulse, and the facts of
// the plan that the canvas, the palette and the inspector read every frame.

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
};

} // namespace cv::gui::ui
