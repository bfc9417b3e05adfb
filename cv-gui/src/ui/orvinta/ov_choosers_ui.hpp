#pragma once
// The developer panel's choosers that bind the selected section, point
// sensor, turnout or table to one of Orvinta's objects. A picker writes the
// chosen uuid into `slot`; the row that holds it runs the edit.

#include <optional>
#include <string>
#include <string_view>

#include "cv/layout/layout.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::panels {

// The search field and the sensors it finds, for the section or point
// sensor `target`; Enter takes the one sensor left.
void ov_sensor_picker(Editor &ed, std::string_view target, std::optional<std::string> &slot);
// The same over the switches that fit the turnout.
void ov_switch_picker(Editor &ed, const Turnout &turnout, std::optional<std::string> &slot);
// Orvinta's turntables of the table's kind; no search.
void ov_table_picker(Editor &ed, const Table &table, std::optional<std::string> &slot);

// "Orvinta sensor:", its combo and the sensor's roles (only while the
// registry is known).
void ov_sensor_rows(Editor &ed, std::string_view id);
// "Orvinta switch:" and its combo, or the call to connect Orvinta.
void ov_switch_row(Editor &ed, const Turnout &turnout);
// "Orvinta turntable:" and its combo, while Orvinta has turntables.
void ov_table_row(Editor &ed, const Table &table);

} // namespace cv::gui::panels
