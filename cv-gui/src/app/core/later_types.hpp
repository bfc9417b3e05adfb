#pragma once
// The small records of App's fields that have no header of their own: the
// view, the selection, the drags and the tools' states.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/track/drag.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/print.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/substructure.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// A rectangle on the screen, in points.
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect &) const = default;
};

// The plan view: the plan point at the canvas's top-left corner (mm) and
// the zoom in screen points per mm.
struct View {
    Vec2 pan{};
    float zoom = 0.3f;
    bool operator==(const View &) const = default;
};

// The one selected object that is not track.
struct Selection {
    enum class Kind : std::uint8_t {
        None,
        Piece,
        Section,
        Gap,
        PointSensor,
        Board,
        Drawing,
        Building,
        Scene,
        Hatch,
        CableCar,
        Signal,
        Bridge,
        Portal,
        Block,
        Other,
        Turnout,
        TrackEnd, // held by its node's id
    };
    Kind kind = Kind::None;
    std::string id;        // for objects held by id
    std::size_t index = 0; // for boards and drawings, held by list position
    double at = 0;         // mm along the edge, for a piece
    bool operator==(const Selection &) const = default;
};

// What shows instead of the plan: nothing, the start page, or the
// new-layout wizard.
enum class StartScreen : std::uint8_t { Closed, StartPage, Wizard };

struct Notice {
    std::string title;
    std::string text;
    bool operator==(const Notice &) const = default;
};

// A library part: its track system and part number.
using PartKey = std::pair<std::string, std::string>;

struct MergeRecord {
    std::optional<std::string> label;
    double time = 0; // s, the input clock
    std::uint64_t edit_count = 0;
    bool operator==(const MergeRecord &) const = default;
};

struct FlexCard {
    std::string part;
    double length_mm = 0;
    bool operator==(const FlexCard &) const = default;
};

struct KitDrag {
    std::string building;
    Vec2 press{}, start{}, current{};
    bool operator==(const KitDrag &) const = default;
};

struct StationDrag {
    std::string cable_car;
    int station = 0;
    Vec2 point{};
    bool operator==(const StationDrag &) const = default;
};

struct HatchDrag {
    std::string id;
    Vec2 start{}, current{};
    bool operator==(const HatchDrag &) const = default;
};

// The Draw tool's shapes; stored as one byte.
enum class DrawShape : std::uint8_t { Rect = 0, Circle = 1, Polygon = 2, Line = 3 };

// The Draw tool's shape in progress: the points placed so far and where
// the next would go.
struct DrawTool {
    std::vector<Vec2> points;
    std::optional<Vec2> preview;
    bool operator==(const DrawTool &) const = default;
};

// The terrain tool's mode.
enum class TerrainTool : std::uint8_t {
    Edit,
    Raise,
    Lower,
    Smooth,
    Contour,
    Point,
    Wall,
    Water,
    Step,
    Forest,
    Road,
    Square,
    Cover,
    Profile,
};

// The grade profile: the edge whose run is shown, none before a track is
// picked.
struct GradeView {
    std::optional<std::string> edge;
    // The places picked with the tool (node ids): the first, and the second
    // of a Shift-click, whose stretch between them is shown instead.
    std::optional<std::string> from, to;
    std::optional<std::size_t> point;                   // the selected profile point
    std::optional<std::pair<std::size_t, double>> drag; // point, height under the pointer (mm)
    // The Start and End fields (mm); NaN until taken from the profile.
    double start_z = std::numeric_limits<double>::quiet_NaN();
    double end_z = std::numeric_limits<double>::quiet_NaN();
    bool ends_editing = false; // the user works in Start or End
    bool operator==(const GradeView &) const = default;
};

// The connect dialog while it is open: the two ends, the piece search's
// options and findings, the preview of the hovered choice (plan polylines,
// mm) and the refusal of the last commit.
struct ConnectSetup {
    EdgeEnd a, b;
    std::string system;
    edit::SolveOptions options;
    std::vector<edit::connect::Solution> candidates;
    bool solved = false; // the last search stopped at its budget
    std::vector<std::vector<Vec2>> preview;
    // The command `preview` shows, on the plan of that revision.
    std::optional<edit::EditCommand> preview_of;
    std::uint64_t preview_revision = 0;
    std::optional<std::string> error;
    double radius_mm = 437.5;
    bool owned_only = false;
    bool use_radius = false;
    bool operator==(const ConnectSetup &) const = default;
};

using PrintOptions = edit::PrintOptions;
// The substructure of the layout at one revision, which the window reads,
// and the benchwork the plan draws from it (plan mm): per roadbed piece its
// outline (one side along the track, the other back) and centre line, per
// frame its plan line, per riser its place, heading (degrees) and height,
// drawn for `drawn_revision`.
struct SubstructureCache {
    struct Piece {
        std::string name;
        std::vector<Vec2> outline, centre;
        bool operator==(const Piece &) const = default;
    };
    struct Frame {
        std::string name;
        std::vector<Vec2> line;
        bool operator==(const Frame &) const = default;
    };
    struct Riser {
        std::string name;
        Vec2 pos{};
        double heading_deg = 0, height_mm = 0;
        bool operator==(const Riser &) const = default;
    };
    std::uint64_t revision = 0;
    edit::Substructure result;
    std::optional<std::uint64_t> drawn_revision;
    std::vector<Piece> roadbed;
    std::vector<Frame> frames;
    std::vector<Riser> risers;
    bool operator==(const SubstructureCache &) const = default;
};
// The update check's outcome: the newer version found and its link, the
// address the check asked (whose host a link must be on), and whether
// the user dismissed the notice.
struct UpdateOffer {
    std::string version, url;
    bool operator==(const UpdateOffer &) const = default;
};
namespace update {
class Check;
}
struct UpdateState {
    std::string base;
    std::optional<UpdateOffer> available;
    bool dismissed = false;
    // The check once started (it runs once per start); ended with the state.
    std::shared_ptr<update::Check> check;
};

// The set-up state of one AI assistant as the settings window shows it.
enum class AiState : std::uint8_t { NotInstalled, Off, On, Elsewhere };

} // namespace cv::gui
