#pragma once
// The texts and choices of the selection panel's views: what a selected
// turnout, section, point sensor, gap, track end or piece shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui::selection {

// "Section <id>: <n> interval(s), <mm> mm", the intervals' summed lengths.
std::string section_title(const Section &s);
// "Point sensor <id> on <edge> at <mm> mm".
std::string point_sensor_title(const PointSensor &p);
// "Turnout <id>: <part> (<hand>), <n> legs"; "three-way" without a hand.
std::string turnout_title(const Layout &l, const Turnout &t);

// The turnout's positions grid: the header row ("position", "leg", one
// "port <k> (addr <a>)" per port) and one row per position (its name,
// "<name> (default)" for the default one, its leg's name, "Red"/"Green"
// per port; a position with fewer ports leaves the rest empty).
struct PortsTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
PortsTable ports_table_rows(const Turnout &t);

// The short label of a run-through behaviour ("switch over", …).
std::string trailing_short(Trailing t);
// The "run-through" combo's entries: the fallback first (no own setting:
// what applies without it, "(part default)" or "(layout setting)"), then
// the three own settings. `current` is the index the turnout shows.
struct RunThroughChoices {
    std::vector<std::string> texts;
    std::vector<std::optional<Trailing>> values;
    std::string shown; // the combo's closed text
};
RunThroughChoices run_through_choices(const Turnout &t, std::optional<Trailing> layout_default);

// "Edge <id>: <part> (<leg>), <len> mm, clicked at <mm> mm[, layer <l>]",
// the leg written None or Some("<name>").
std::string piece_title(const Edge &e, double at_mm);
// "height <a> → <b> mm".
std::string piece_height(const Edge &e);
// The first table, in layout order, one of whose stops lies on the same
// placed piece as `e`.
const Table *table_of_piece(const Layout &l, const Edge &e);
// "Turntable|Transfer table <id> (<part>), <n> stops".
std::string table_title(const Table &t);

// A gap's offset can go from 0 to its edge's length; 0 without the edge.
double gap_offset_limit(const Layout &l, const Gap &g);
// "Both", "Left", "Right".
std::string rail_text(Rail r);

} // namespace cv::gui::selection
