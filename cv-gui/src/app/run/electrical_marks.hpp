#pragma once
// Where the electrical overlay of run and developer mode draws, in plan
// millimetres: each section interval's slice of its drawn edge, the spots
// of the gaps and point sensors, and the track ends' nodes. They read only
// the plan and the drawn plan, so they are found once per change of those;
// a frame only maps them to the screen and colours them by the simulator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

class App;

struct ElectricalMarks {
    // Per section, per interval: the slice's points; empty where the edge
    // is missing or not drawn.
    std::vector<std::vector<std::vector<Vec2>>> sections;
    // A spot on a drawn edge: the point at the offset and the points 1 mm
    // before and after it (the direction is taken on the screen).
    struct Spot {
        Vec2 at, before, after;
        bool operator==(const Spot &) const = default;
    };
    std::vector<std::optional<Spot>> gaps, sensors; // per gap, per point sensor
    // Per track end, its node's position; none without the node.
    std::vector<std::optional<Vec2>> track_ends;
    bool operator==(const ElectricalMarks &) const = default;
};

// The marks of the app's plan as drawn, found afresh.
ElectricalMarks find_electrical_marks(const App &ed);

// The kept marks and what they were found for.
struct KeptElectricalMarks {
    const Layout *layout = nullptr;
    std::uint64_t revision = 0, drawn_serial = 0;
    std::vector<std::uint8_t> visible;
    std::optional<ElectricalMarks> marks;
};

} // namespace cv::gui
