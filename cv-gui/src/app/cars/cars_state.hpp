#pragma once
// The car system's and the cable cars' state between frames: the selected
// object, the drags, the magnets menu's preview and the car pages' typed
// texts. `App` derives from it.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/cars/cable.hpp"
#include "app/cars/cars_edit.hpp"
#include "cv/layout/accessories.hpp"

namespace cv::gui {

struct CarsState {
    std::optional<StationDrag> station_drag;
    // The car system's selected object and the magnet or IR LED being
    // dragged, with how far (mm) ahead of its offset it was grabbed.
    std::optional<CarSelection> car_selection;
    std::optional<CarDrag> car_drag;
    std::optional<double> car_drag_grab;
    // The magnet the magnets menu's hovered entry would place: drawn on
    // the plan in the next frame, which takes it.
    std::optional<Magnet> car_magnet_preview;
    // The car pages' text fields while typed in (an IR module's name, its
    // state names and command lists), by field id; dropped when left.
    std::map<std::string, std::string> car_texts;
    // The selected IR output: its module's id and its index in `outputs`.
    std::optional<std::pair<std::string, std::size_t>> selected_ir_output;

    // What opening another plan drops: all of it.
    void forget_plan();
    // What Esc drops: the station and object drags, whose objects stay
    // where they were (the layout changes on release only).
    void cancel();
    // Whether a drag is under way.
    bool pending() const;
    bool operator==(const CarsState &) const = default;
};

} // namespace cv::gui
