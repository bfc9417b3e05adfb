#pragma once
// The car system in the editor, apart from the ImGui side: what is
// selected and dragged, the placement check of magnets, picking on the
// plan, the pointer handling of magnets, IR LEDs and vehicles, and the
// edits the guide's menus make. Lengths mm, angles degrees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/accessories.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/vec.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv {
struct Layout;
namespace sim {
struct Sim;
}
namespace tracklib {
struct CarProfile;
struct IrModuleType;
} // namespace tracklib
} // namespace cv

namespace cv::gui {

class Editor;
struct CanvasInput;
struct CarsState;

// The selected object of the car system: a magnet or a car placement by
// id, or an IR module by id with the index of its selected LED.
struct CarSelection {
    enum class Kind : std::uint8_t { Magnet, IrModule, Truck };
    Kind kind = Kind::Magnet;
    std::string id;
    std::size_t led = 0;
    bool operator==(const CarSelection &) const = default;
};

// A magnet or an IR module being dragged: a working copy that the plan
// draws in place of the layout's record with its id; the layout changes
// on release only.
struct CarDrag {
    std::optional<Magnet> magnet;
    std::optional<IrModule> module;
    std::size_t led = 0; // of `module`
    bool operator==(const CarDrag &) const = default;
};

namespace cars {

enum class MagnetFit : std::uint8_t { Fits, OffGuide, Crowded };

// The catalogue profile the layout settings name, else that of the first
// road vehicle of the trains data the catalogue knows, else the first.
const tracklib::CarProfile &layout_profile(const Editor &ed);
// How far apart separate sequences must be: the profile's own gap, else
// twice its magnet spacing.
double sequence_gap(const tracklib::CarProfile &p);

// OffGuide when a pole lies off its edge (or the edge is gone); Crowded
// when a pole of another magnet on the same side of the guide (0 counts
// as the right) is nearer than 0.9 × `gap_mm` on the plan; else Fits.
MagnetFit magnet_fit(const Layout &l, const Magnet &m, double gap_mm);

// The catalogue's IR module type of that id, else its first; none only
// for an empty catalogue.
const tracklib::IrModuleType *module_type(std::string_view kind);

// "SNN" -> "S N N".
std::string spaced_code(std::string_view code);

// A magnet for the guide menu at the clicked point: the profile's spacings
// and lateral offset times `side` (+1 right of the guide looking from its
// start, -1 left), an empty id for the command to fill.
Magnet model_magnet(const tracklib::CarProfile &p, std::string_view edge, double at_mm, int side,
                    std::string_view layer, const MagnetCode &code);

// The side of the guide `point` lies on at `at_mm` along the edge: -1 on
// the left, else +1 (also without a point or an edge).
int click_side(const Layout &l, std::string_view edge, double at_mm,
               const std::optional<Vec2> &point);

// Where an LED sits and the way it sends (heading in degrees); none when
// its edge is not in the layout.
struct LedPose {
    Vec2 pos;
    double heading = 0;
};
std::optional<LedPose> led_pose(const Layout &l, const IrOutput &o);

// The magnet pole or IR LED nearest `p` within max(`tolerance_mm`, 4);
// a tie goes to the one found first, magnets before LEDs, each in layout
// order.
std::optional<CarSelection> pick_object(const Layout &l, Vec2 p, double tolerance_mm);

// The simulator whose vehicles the plan shows: the live one in run mode
// while it is current, else the track-mode preview; may be none.
const sim::Sim *shown_sim(const Editor &ed);

// The Select tool's magnets and IR LEDs: pick, drag along the guide (one
// edit on release), delete. True when it took the frame's input.
bool object_drag(Editor &ed, const CanvasInput &in);
// A click on a vehicle's body selects it (also in run mode); the delete
// shortcut removes a selected vehicle. True when it took the input.
bool click_vehicle(Editor &ed, const CanvasInput &in);

// ---- the guide menu's edits ---------------------------------------------------------------
// Each selects what it made; a failed command leaves the selection.
void add_magnet(Editor &ed, const Magnet &m);
void add_ir_module(Editor &ed, const tracklib::IrModuleType &type, std::string_view edge,
                   double at_mm, int side, std::string_view layer);
// The IR modules whose type takes another LED, in layout order.
std::vector<std::size_t> modules_taking_led(const Layout &l);
void add_led(Editor &ed, std::string_view module, std::string_view edge, double at_mm, int side);
// A street along the guide run through the edge into the terrain; nothing
// when there is no such edge or street.
void add_street(Editor &ed, std::string_view edge);
// A reed contact with the next free accessory address.
void add_reed(Editor &ed, std::string_view edge, double at_mm);

// The vehicle chooser's types: the trains data's road vehicles, then the
// catalogue's not among them.
std::vector<RoadVehicle> place_choices(const Editor &ed);

// Whether the selected object is still there (the inspector drops a
// selection whose object is gone).
bool selection_exists(const Editor &ed, const CarSelection &s);
// Which spacing rows a code needs: (like poles side by side, unlike ones).
std::pair<bool, bool> spacing_rows(std::string_view code);
// The magnet's spacing after the page's field gave `value`: never below
// the profile's minimum for like (or unlike) poles.
Magnet with_spacing(const Magnet &m, const tracklib::CarProfile &p, bool unlike, double value);
// The other car profiles of the trains' road vehicles, once each, in order.
std::vector<const tracklib::CarProfile *> other_profiles(const Editor &ed);

// Model speed (mm/s) as the real vehicle's km/h at the layout's scale.
double km_h(double mm_s, double scale);

// The car-system panel's reed contact: "reed<n>", the first n free.
void place_reed(Editor &ed, std::string_view edge, double offset_mm,
                std::optional<std::uint16_t> address);

// ---- the car system's objects and vehicles --------------------------------------------------
// A magnet or IR module removed by a command (a module's LED alone
// while it has others; an LED index past its LEDs removes nothing), a
// vehicle by `remove_car`; the car selection goes.
void delete_car_object(Editor &ed, const CarSelection &s);
// The vehicle out of the trains data and the live simulator, without
// an undo step (the trains are not in the layout's history).
void remove_car(Editor &ed, const std::string &id);
// A new car placement "truck<n>" (the first n free) of the type, which
// the trains data take a copy of when they lack it; selected. In run
// mode it is put on the guide at once, else the simulator is rebuilt.
void place_car(Editor &ed, const RoadVehicle &type, std::string_view edge, double at_mm,
               Dir heading);
// Whether `object` is the selected car-system object: same kind, id
// and LED index. The plan and the run list draw it highlighted.
bool is_car_selected(const CarsState &cars, const CarSelection &object);
// IR module `module` (index in the layout) to the named state in the
// running simulation: by its ports' colours through the server when
// the state gives one for every port, else directly by name.
void set_ir_state(Editor &ed, std::size_t module, std::string_view state);

// Stock dragged on the plan: the row among the plan gestures.
PlanGesture car_drag_gesture();

} // namespace cars
} // namespace cv::gui
