#pragma once
// The car system: road vehicles (model trucks on a guide line) with their
// placements and magnet sequences, the car-system types of the car
// catalogue that the layout model reads, and the behaviour of the layout's
// car-system accessories (magnets, IR modules).
//
// Record field order is the written key order; default member initialisers
// are the file defaults. Lengths mm, speeds mm/s, angles degrees.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/accessories.hpp"
#include "cv/layout/track_pos.hpp"

namespace cv {

struct Layout;

// ---- Magnet sequences ------------------------------------------------------

enum class Pole : std::uint8_t { N, S };

// Longest magnet sequence accepted. Vehicles read a handful of poles; the
// bound keeps a damaged file from making millions of poles.
inline constexpr std::size_t kMaxMagnetCode = 64;

// A magnet sequence as text, one letter per magnet in passing order; never
// empty, only "N" and "S".
class MagnetCode {
  public:
    MagnetCode() : text_("N") {}
    // Fails with "<text>: a magnet sequence is written with N and S", or
    // when the sequence is longer than kMaxMagnetCode.
    [[nodiscard]] static Result<MagnetCode> from_text(std::string_view text);
    // For texts the program itself supplies; stops on a rejected text.
    static MagnetCode from_known(std::string_view text);
    static MagnetCode from_poles(const std::vector<Pole> &poles);

    const std::string &text() const { return text_; }
    std::vector<Pole> poles() const;
    bool operator==(const MagnetCode &) const = default;

  private:
    explicit MagnetCode(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Poles of a layout magnet with their offsets along its edge (mm from end
// A). A magnet on the negative side of the guide reads towards end A.
// A code the file checks let through but that fails here gives no poles.
std::vector<std::pair<Pole, double>> magnet_poles(const Magnet &m);
// mm from the first to the last magnet of the sequence.
double magnet_code_length(const Magnet &m);
// Plan point of each pole; absent when the magnet's edge does not exist.
std::vector<std::pair<Pole, std::optional<Vec2>>> magnet_pole_points(const Layout &l,
                                                                     const Magnet &m);

// ---- Road vehicles ---------------------------------------------------------

enum class Effect : std::uint8_t {
    stop,
    ir_stop,
    continue_,
    brake,
    restore,
    speed,
    speed_min,
    speed_max,
    speed_default,
    function_on,
    function_off,
    lane,
    magnet,
    log,
    not_simulated,
};

// Display texts by language code ("en", "de", ...).
using LangMap = std::map<std::string, std::string>;

// The map's text for `lang`, else for "en", else for its smallest code;
// empty for an empty map.
std::string pick_localized(const LangMap &m, std::string_view lang);

struct Action {
    Effect does = Effect::stop;
    std::optional<std::string> function;
    std::uint16_t arg = 0;
    std::optional<double> for_mm;
    bool operator==(const Action &) const = default;
};

// What a magnet sequence makes a vehicle do.
struct SequenceDef {
    MagnetCode code;
    Effect does = Effect::stop;
    bool at_once = false;
    std::optional<std::string> function; // id of a function of the profile
    std::uint16_t arg = 0;
    std::optional<double> for_mm;
    std::vector<Action> also;
    std::optional<std::string> label;
    LangMap name;
    bool operator==(const SequenceDef &) const = default;
};

// One body of a road vehicle; the first is steered, each further one a
// trailer hitched to the one before.
struct Link {
    double length_mm = 0;
    double width_mm = 0;
    double height_mm = 0;
    double wheelbase_mm = 0;      // front axle to rear axle
    double front_overhang_mm = 0; // front axle to front end
    double hitch_behind_mm = 0;   // behind the rear axle of the body before
    std::optional<double> max_bend_deg;
    bool operator==(const Link &) const = default;
};

// The members of a road vehicle, an aggregate as the layout's are; use
// `RoadVehicle`.
struct RoadVehicleMembers {
    std::string id;
    std::string name;
    std::optional<KitRef> model; // the kit that shows the vehicle
    std::string profile = "viessmann";
    std::vector<Link> links;
    double arm_mm = 0; // guide arm ahead of the first body's front axle
    std::optional<double> max_lock_deg;
    double min_radius_mm = 0;
    double cruise_mm_s = 0;
    double max_mm_s = 255.4278416347382;
    double accel_mm_s2 = 0;
    double decel_mm_s2 = 0;
    double stop_decel_mm_s2 = 0;
    double ir_stop_decel_mm_s2 = 250;
    double brake_mm_s = 0;
    std::optional<double> brake_distance_mm;
    std::optional<double> brake_release_mm;
    double hall_behind_mm = 0;
    double hall_right_mm = 0;
    double hall_radius_mm = 0;
    double ir_fov_deg = 60;
    double distance_range_mm = 170;
    double rear_ir_cone_deg = 45;
    double follow_gap_mm = 100;
    double follow_min_gap_mm = 30;
    double follow_max_change_mm_s2 = 250;
    double follow_overshoot = 0.2;
    double follow_decel_mm_s2 = 150;
    // Written as null when absent; a missing key reads as 1000.
    std::optional<u64> ir_stop_release_ms = 1000;
    std::string notes;
    bool operator==(const RoadVehicleMembers &) const = default;
};

// Copied, moved, compared and destroyed out of line, as the layout is. It
// adds no members.
struct RoadVehicle : RoadVehicleMembers {
    RoadVehicle() = default;
    RoadVehicle(const RoadVehicle &);
    RoadVehicle(RoadVehicle &&) noexcept;
    RoadVehicle &operator=(const RoadVehicle &);
    RoadVehicle &operator=(RoadVehicle &&) noexcept;
    ~RoadVehicle();
    bool operator==(const RoadVehicle &) const;

    // (k1 per s, k2 per s²) of the car-following controller: a second-order
    // system that overshoots by `follow_overshoot`.
    std::pair<double, double> follow_gains() const;
    // Steering lock; without `max_lock_deg` from the first link, the arm and
    // the minimum radius. 45 for a vehicle without links.
    double max_steer_deg() const;
    // How far the swept path reaches (inside, outside) of a guide line of
    // radius `radius_mm`. (0, 0) for a vehicle without links.
    std::pair<double, double> swept_reach(double radius_mm) const;
};

struct CarPlacement {
    std::string id;
    std::string vehicle; // id of a RoadVehicle
    TrackPos at;
    bool running = true;
    std::optional<std::uint32_t> lane;
    std::vector<SequenceDef> sequences;
    bool operator==(const CarPlacement &) const = default;
};

// ---- Car catalogue types (what the layout model reads of them) --------------

struct FunctionDef {
    std::string id;
    bool operator==(const FunctionDef &) const = default;
};

struct IrCommandDef {
    std::string id; // the `cmd` of an IrCommand
    bool operator==(const IrCommandDef &) const = default;
};

struct CarProfile {
    std::string id;
    std::vector<SequenceDef> sequences;
    std::vector<FunctionDef> functions;
    std::vector<IrCommandDef> ir_commands;
    bool operator==(const CarProfile &) const = default;

    const IrCommandDef *ir_command_by_id(std::string_view id) const;
    const FunctionDef *function_by_id(std::string_view id) const;
    const SequenceDef *sequence_by_code(std::string_view code) const;
    // True when some sequence is longer than `code` and begins with it.
    bool code_continues(std::string_view code) const;
};

// Values a new LED of a module type gets.
struct LedDefaults {
    double range_mm = 0;
    double short_range_mm = 0;
    double cone_deg = 0;
    double lateral_mm = 0;
    bool operator==(const LedDefaults &) const = default;
};

struct IrPreset {
    std::string id;
    bool separate = false; // each LED sends its own command list
    std::vector<IrState> states;
    bool operator==(const IrPreset &) const = default;
};

// Most LEDs a module built from a type gets, whatever the type claims.
inline constexpr u64 kMaxIrOutputs = 64;

struct IrModuleType {
    std::string id;
    std::string output_prefix; // before an LED's number
    u64 supplied_outputs = 0;  // LEDs a new module gets
    std::optional<u64> max_outputs;
    bool outputs_copy_first = false; // every LED sends what the first sends
    LedDefaults led;
    std::vector<IrState> states;
    std::string default_state;
    std::vector<IrPreset> presets;
    bool operator==(const IrModuleType &) const = default;

    // The preset with that id, else the first; none without presets.
    const IrPreset *preset_or_first(std::string_view preset_id) const;
    // Replaces the module's states by the preset's, fitted to its LEDs.
    void apply_preset(IrModule &m, std::string_view preset_id) const;
    bool leds_share_commands(std::string_view preset_id) const;
    // The number of LEDs a new module of this type gets: `supplied_outputs`,
    // at least 1, at most `max_outputs` and kMaxIrOutputs.
    std::size_t outputs_for_new_module() const;
};

// ---- IR modules ------------------------------------------------------------

// Most commands one LED's command list may hold.
inline constexpr std::size_t kMaxIrCommands = 64;

// "speed:30,function_on,magnet:5/s"
std::string ir_command_list_text(const std::vector<IrCommand> &cmds);
// The inverse of ir_command_list_text, checking names against the profile's
// definitions: "unknown command <name>", "<piece>: the value must be a
// number", or a list longer than kMaxIrCommands.
[[nodiscard]] Result<std::vector<IrCommand>>
parse_ir_command_list(std::string_view text, const std::vector<IrCommandDef> &defs);

const IrState *ir_state_by_name(const IrModule &m, std::string_view name);

// LED number `n` of a module of type `t`: named prefix + n, with the type's LED defaults.
IrOutput ir_output_for_type(const IrModuleType &t, u64 n, std::string edge, double offset_mm,
                            double lateral_mm, Dir aim);
IrModule ir_module_create(const IrModuleType &t, std::string id, std::uint16_t address,
                          IrOutput first);
// A new module with the type's LEDs, alternately on both sides of the guide.
IrModule ir_module_from_type(const IrModuleType &t, std::string id, std::uint16_t address,
                             std::string edge, double offset_mm, double lateral_mm, Dir aim);
// 0: all LEDs share the first's commands; 1: the preset separates them; 2: each LED its own.
int ir_command_sharing(const IrModuleType &t, const IrModule &m);

} // namespace cv
