#pragma once
// The car-system inspector's IR module and truck pages, with the truck
// type's distance control; the decisions are in app/cars/car_pages.

#include <cstddef>
#include <string>
#include <string_view>

#include "cv/layout/accessories.hpp"

namespace cv::gui {
class Editor;
} // namespace cv::gui

namespace cv::gui::cars_ui {

// The module (a copy of the layout's) with the selection's LED `led`; past
// its LEDs only the upper part down to the first separator.
void ir_page(Editor &ed, const IrModule &m, std::size_t led);
// The placement's page: vehicle, lane, sequences, distance control, turn
// around and remove.
void truck_page(Editor &ed, const std::string &placement);
// The collapsible distance control of the plan's vehicle type `vehicle`.
void distance_section(Editor &ed, const std::string &vehicle);
// One grid row: a translated label and a number field; true on a change.
bool value_row(std::string_view label, double &value, double lo, double hi, float speed,
               std::string_view suffix);

} // namespace cv::gui::cars_ui
