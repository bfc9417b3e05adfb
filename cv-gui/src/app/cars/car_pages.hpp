#pragma once
// The inspector's pages of an IR module and of a placed truck, apart from
// the ImGui side. The module's edits return a changed copy for one
// `place_ir_module`; the truck's edit the trains data directly (no undo
// step). Lengths mm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/accessories.hpp"
#include "cv/layout/cars.hpp"

namespace cv {
struct Layout;
namespace tracklib {
struct CarProfile;
struct IrModuleType;
} // namespace tracklib
} // namespace cv

namespace cv::gui {

class Editor;

namespace cars {

// How a module's LEDs get their commands: one list for all, lists fixed
// by the preset, or each its own.
enum class LedMode : std::uint8_t { SameOnAll, PresetPerLed, OwnPerLed };
LedMode led_mode(const tracklib::IrModuleType &t, const IrModule &m);

// ---- the IR module page's edits -----------------------------------------------------------
// Port `port` out, with its colour in every state that has one.
IrModule without_port(IrModule m, std::size_t port);
// A port at `address` (no interface), red in every state.
IrModule with_port(IrModule m, std::uint16_t address);
// The module unchanged for an empty name; the start state follows a
// renamed start state.
IrModule with_state_name(IrModule m, std::size_t state, std::string_view name);
IrModule with_colour_flipped(IrModule m, std::size_t state, std::size_t port);
// A removed start state makes the first remaining state the start.
IrModule without_state(IrModule m, std::size_t state);
// "state{n}", n the least from 1 not taken: red on every port, every LED dark.
IrModule with_new_state(IrModule m);
// The commands of one row of `state`: LED `led`'s list, or with none (the
// row of all LEDs) or in SameOnAll mode every LED's.
IrModule with_commands(IrModule m, std::size_t state, std::optional<std::size_t> led, LedMode mode,
                       const std::vector<IrCommand> &cmds);
// Turning it off rebuilds the states: copies of the first LED's lists when
// the preset shares them, else the preset again.
IrModule with_own_per_led(IrModule m, const tracklib::IrModuleType &t, bool on);
// The preset's states (the first preset is stored as none).
IrModule with_preset(IrModule m, const tracklib::IrModuleType &t, std::string_view preset);
// The LED with its aim the other way.
IrModule with_aim_flipped(IrModule m, std::size_t led);

// ---- the truck page ---------------------------------------------------------------------
// How far the vehicle reaches behind its guide pick-up, all bodies in line,
// its arm included.
double turn_length(const RoadVehicle &v);
// `at` turned around on its edge of length `edge_mm` (0 for a missing one).
TrackPos turned(const TrackPos &at, double length_mm, double edge_mm);
// Turns the placement where it stands (the live truck's position while the
// simulator is current); nothing for an unknown placement or vehicle.
void turn_around(Editor &ed, std::string_view placement);

// The sequences the list of `code` offers besides the factory one: the
// profile's others in order, no stop for codes of more than one letter,
// each name (in `lang`) once.
std::vector<const SequenceDef *> sequence_offers(const tracklib::CarProfile &p,
                                                 std::string_view code, std::string_view lang);
// The placement's own sequence for `code`: none takes the factory's back;
// else a copy of `chosen` with the factory's code and timing.
void set_sequence(Editor &ed, std::string_view placement, const SequenceDef &factory,
                  const SequenceDef *chosen);
void set_lane(Editor &ed, std::string_view placement, std::optional<std::uint32_t> lane);

// The plan's copy of the vehicle type `copy.id` replaced by `copy` when it
// differs, in the trains data and at once in the live simulator.
void store_vehicle(Editor &ed, const RoadVehicle &copy);

} // namespace cars
} // namespace cv::gui
