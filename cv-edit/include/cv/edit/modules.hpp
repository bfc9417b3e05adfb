#pragma once
// Modules of a modular layout: which boards, track and scenery belong to a
// module, its end plates and their geometry, moving, extracting and
// importing modules, the module wizard, free placement and snapping, and the
// end-plate check. Millimetres and degrees (from +x towards +y) throughout.
// Everything here is a function of the layout it is given; the functions
// that change a layout say so.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/module.hpp"
#include "cv/layout/vec.hpp"
#include "cv/edit/plate_profiles.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::edit {
struct EditCommand;
struct Transform;
} // namespace cv::edit

namespace cv::edit::modules {

// The width (mm) of the built-in plate profile of that name, or none.
using PlateWidthLookup = std::function<std::optional<double>(std::string_view profile)>;

// An end plate of a module built by the wizard, on the segment a–b (mm).
// With a built-in profile the plate keeps the segment's middle and direction
// and gets the profile's width exactly; otherwise it is the segment. The
// profile name is kept as given; `joint` is false and `side` none.
EndPlate wizard_plate(std::string_view letter, Vec2 a, Vec2 b, std::string_view profile,
                      const PlateWidthLookup &builtin_width);

// ---- Membership -----------------------------------------------------------

// Board indices whose `module` is the id, in layout order.
std::vector<std::size_t> boards_of_module(const Layout &l, std::string_view id);
std::vector<std::vector<Vec2>> module_outlines(const Layout &l, std::string_view id);
// Edges whose middle lies inside one of the module's boards, widened to
// whole pieces.
std::set<std::string> module_pieces(const Layout &l, std::string_view id);
// `module_pieces` for many modules of one layout: the edges' middles and
// pieces are found once. Holds references into the layout.
class PieceIndex {
public:
    explicit PieceIndex(const Layout &l);
    std::set<std::string> pieces(std::string_view module_id) const;

private:
    const Layout &l_;
    std::vector<Vec2> mids_;
    std::vector<std::size_t> first_;  // per edge: the first edge of its id
    std::vector<std::size_t> group_;  // per edge: its piece, or npos for flex track
    std::vector<std::vector<std::size_t>> groups_;
    // The middles in cells of a coarse grid; those that fit none are `loose_`.
    std::unordered_map<long long, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> loose_;
};
// Inside one outline (even-odd) or within 1 mm of one of their edges.
bool on_outlines(const std::vector<std::vector<Vec2>> &outlines, Vec2 p);

// The twelve kinds of object a module carries along, in this order.
enum class ObjectKind : std::uint8_t {
    contours,
    points,
    walls,
    waters,
    forests,
    trees,
    roads,
    squares,
    covers,
    profiles,
    buildings,
    drawings,
};
inline constexpr std::size_t kObjectKinds = 12;

// Index lists into the layout's lists, ascending, one per `ObjectKind`.
struct ModuleObjects {
    std::array<std::vector<std::size_t>, kObjectKinds> lists{};
    const std::vector<std::size_t> &of(ObjectKind k) const { return lists[static_cast<std::size_t>(k)]; }
    std::size_t total() const;
    bool operator==(const ModuleObjects &) const = default;
};

// Every point of object `index` of that kind passes `on_outlines`; an object
// without points never does, nor does a terrain object without terrain.
bool lies_on_boards(const Layout &l, ObjectKind kind, std::size_t index,
                    const std::vector<std::vector<Vec2>> &outlines);
ModuleObjects objects_of_module(const Layout &l, std::string_view id);
// The outlines of each id's boards in turn (an id twice counts twice).
ModuleObjects objects_of_modules(const Layout &l, const std::vector<std::string> &ids);

// ---- End plates ---------------------------------------------------------

// The plate's own profile, else the module's standard.
std::string plate_profile_name(const Module &m, const EndPlate &p);
// Both ends within 2 mm of the line through p→q, the middle within 2 mm of p→q.
bool plate_lies_on_edge(const EndPlate &plate, Vec2 p, Vec2 q);
std::optional<EndPlate> plate_on_edge(const Module &m, Vec2 p, Vec2 q);
// Corners k and k + 1 (the last closing to 0) of board `board`.
std::optional<std::pair<Vec2, Vec2>> board_edge(const Layout &l, std::size_t board, std::size_t k);
// `z_mm` of the module's board that carries the plate; 0 for none.
double board_z_at_plate(const Layout &l, std::string_view module_id, const EndPlate &plate);
// Non-joint plates of that name removed; `own_plates` set.
Module without_plate(const Module &m, std::string_view name);
// One more plate on the board edge a→b around `at`: the standard's width
// when it is narrower than the edge, else the whole edge; `own_plates` set.
Module with_plate_at(const Module &m, Vec2 a, Vec2 b, Vec2 at);

// "A", "B", … "Z", "AA", "AB", … for m = 0, 1, …
std::string plate_letter(std::size_t m);

struct PlatePoint {
    std::string module;
    std::string plate;
    Vec2 at;
    double heading_deg = 0; // outward
    double z_mm = 0;        // of the board carrying the plate
    bool operator==(const PlatePoint &) const = default;
};

// One point per track of each non-joint plate with a known profile.
std::vector<PlatePoint> plate_track_points(const Layout &l);
// The point of an unprofiled plate nearest to `p`.
PlatePoint closest_on_plate(const UnprofiledPlate &plate, Vec2 p);
// The first plate track within `distance` (inclusive) of the point.
std::optional<PlatePoint> plate_within(const std::vector<PlatePoint> &tracks, Vec2 point, double distance);
// The candidate when it lies within `distance` and strictly nearer than `best`.
PlatePoint nearer_plate_track(const PlatePoint &best, const PlatePoint &candidate, Vec2 point,
                              double distance);
std::optional<PlatePoint> first_plate_in_range(const std::vector<UnprofiledPlate> &plates, Vec2 p, Vec2 q,
                                               double r);
PlatePoint nearest_plate_in_range(const std::vector<UnprofiledPlate> &plates, Vec2 p, Vec2 q, double r, Vec2 s,
                                  PlatePoint best);
// The nearest plate track or point of an unprofiled plate within
// `max_distance` of `point`; of equals the first.
std::optional<PlatePoint> plate_near(const Layout &l, Vec2 point, double max_distance);

struct TrackCrossing {
    std::string edge;
    Vec2 at;
    double heading_deg = 0; // of the sampled track segment there
    bool operator==(const TrackCrossing &) const = default;
};
// At most one crossing of p→q per edge, in layout order (edges sampled at 5 mm).
std::vector<TrackCrossing> track_crossings(const Layout &l, Vec2 p, Vec2 q);

struct Box {
    Vec2 min;
    Vec2 max;
    bool operator==(const Box &) const = default;
};
// Numbers only; none without any corner.
std::optional<Box> outline_bounds(const std::vector<std::vector<Vec2>> &outlines);

// Calls f(i, j, point) for each point of grid `g` within 1 mm of `box` that
// passes `on_outlines`, row by row. Only the points near each row's stretch
// of the outlines are looked at, and inside is told from the row's
// crossings, so the cost follows the area the outlines cover, not their box.
void each_point_on(const Sculpt &g, const Box &box, const std::vector<std::vector<Vec2>> &outlines,
                   const std::function<void(std::size_t, std::size_t, Vec2)> &f);

// Letters and digits only (Unicode), case kept.
std::string keep_alphanumeric(std::string_view text);
// Appends the text with each character that is no letter or digit as "-".
void slug_chars(std::string_view text, std::string &out);

// ---- Plates ---------------------------------------------------------------

// The plates the module should have: the outer plates found or kept, then
// the joints "J1", … between its boards.
std::vector<EndPlate> find_plates(const Layout &l, std::string_view id);
// Joins the module's open ends to other track within 1 mm and 1°; the
// number of joins made.
std::size_t join_plates(Layout &l, const tracklib::Library &lib, std::string_view id);
std::vector<UnprofiledPlate> free_plates(const Layout &l);

// ---- Moves ----------------------------------------------------------------

struct OuterEdge {
    Vec2 a;
    Vec2 b;
    double heading_deg = 0; // outward normal
    bool operator==(const OuterEdge &) const = default;
};
std::vector<OuterEdge> outer_edges(const Layout &l, const std::vector<std::size_t> &boards);

// A turn by `rotate_deg` about `pivot` then the shift; no mirror, no raise.
Transform module_transform(double dx, double dy, double rot_deg, Vec2 about);

// Moves the modules with their boards, plates, track (cut loose first),
// terrain items, sculpted ground, buildings and drawings. An id named twice
// moves once. Fails, before any change, when the sculpted ground would have
// to grow past the ground grid's limit.
[[nodiscard]] Status move_modules(Layout &l, const std::vector<std::string> &ids, const Transform &t);
[[nodiscard]] Status move_module(Layout &l, std::string_view id, const Transform &t);

// round(10·h) half away from zero, clamped to i32, NaN as 0.
std::int32_t height_tenths(double h_mm);

// ---- Extract, clear, import -------------------------------------------------

[[nodiscard]] Result<Layout> extract_module(const Layout &l, std::string_view id);
// Removes the terrain items, buildings and drawings on the module and levels
// the sculpted ground under its boards; the count removed.
std::size_t remove_on_module(Layout &l, std::string_view id);
// The module id from a name: lower case, non-alphanumerics as "-", trimmed.
std::string module_id_base(std::string_view name);
// Adds the first module of `m` with its boards, track and objects, shifted
// so that its boards' middle lies at `at`; the new module's id.
[[nodiscard]] Result<std::string> import_module(Layout &l, const Layout &m, Vec2 at);

// ---- Wizard, free spot, snapping --------------------------------------------

enum class WizardKind : std::uint8_t { straight, curve, ends_only, station, corner };

struct ModuleWizard {
    WizardKind kind = WizardKind::straight;
    std::string id;
    std::string name;
    std::string owner;
    std::string profile_a;
    std::string profile_b;
    double size1 = 0;
    double size2 = 0;
    double size3 = 0;
    std::uint32_t segments = 0; // 0: automatic
    double width = 0;           // of an unprofiled plate; not above 0: 500
    bool flag = false;
    bool operator==(const ModuleWizard &) const = default;
};

double wizard_track_length(const ModuleWizard &w);
std::size_t wizard_segments(const ModuleWizard &w);
// Points i = first … last at angle i·sweep/n + start: (r sin α, (c − r cos α)·s).
std::vector<Vec2> arc_points(int first, int last, double start_deg, double sweep_deg, int n, double r,
                             double c, double s);
std::vector<Board> wizard_boards(const std::vector<std::vector<Vec2>> &shapes, std::string_view module_id,
                                 std::string_view base_name, Vec2 offset);

struct WizardModule {
    std::vector<Board> boards;
    Module module;
};
WizardModule build_wizard_module(const ModuleWizard &w, Vec2 at);
// A batch "New module {name}": add_module, add_board for each board, find_plates.
EditCommand new_module_command(const ModuleWizard &w, Vec2 at);

// Where the centre of boards of that size overlaps no board and no track
// (100 mm clear), nearest to `wanted` on rings of candidates.
Vec2 free_spot(const Layout &l, double width, double depth, Vec2 wanted);
std::vector<Vec2> plate_points(const Layout &l, const Module &m, const EndPlate &plate);

struct ModuleSnap {
    double rotate_deg = 0;
    Vec2 about;
    Vec2 shift; // after the turn
    bool operator==(const ModuleSnap &) const = default;
};
std::optional<ModuleSnap> snap_module_plates(const Layout &l, std::string_view id, Vec2 drag,
                                             double max_distance, const std::set<std::string> &group);
std::optional<ModuleSnap> snap_module_edges(const Layout &l, std::string_view id, Vec2 drag,
                                            double tolerance, const std::set<std::string> &group);

// ---- Checks -------------------------------------------------------------

// The findings of the "modules" check, in module and plate order.
std::vector<Issue> end_plate_check(const Layout &l, const tracklib::Library &lib);

} // namespace cv::edit::modules
