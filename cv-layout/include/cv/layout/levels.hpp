#pragma once
// Layer records and level merges as the layout stores them. The operations
// on levels are in layers.hpp.

#include <string>

namespace cv {

// The level of a drawn item: the plan it came from and its layer name.
// Both empty: the default layer of the layout's own plan.
struct LevelKey {
    std::string plan;
    std::string layer;
    bool operator==(const LevelKey &) const = default;
};

struct Layer {
    std::string name; // empty: the default layer
    std::string plan;
    bool hidden = false;
    bool locked = false; // drawn, but nothing on it can be picked or changed
    bool operator==(const Layer &) const = default;

    LevelKey level() const { return {plan, name}; }
};

// The level (from_plan, from_layer) is shown and treated as (into_plan, into_layer).
struct LevelMerge {
    std::string from_plan;
    std::string from_layer;
    std::string into_plan;
    std::string into_layer;
    bool operator==(const LevelMerge &) const = default;
};

} // namespace cv
