#pragma once
// The edit command: every edit that reaches a session as JSON (a remote
// editor's `Edit`, an MCP tool, the headless server, file mode, each element
// of a `batch`) is decoded into one `EditCommand`, or into one English error.
//
// JSON form: an object whose "op" names the operation, with the payload's
// members beside it, or an array whose first element is the op followed by
// the payload's fields in declaration order. Inside a `batch` the op may
// also be given as its index in the variant. Decoding checks form only: the
// ids, indices, sizes and paths that a command carries are checked by what
// applies it.
//
// Units: millimetres and degrees in the plan frame (y down as drawn,
// heading 0 along +x, 90 along +y, positive turns clockwise on the plan).
// Boards and drawings are named by their position in the layout's lists.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/combination.hpp"
#include "cv/json/codec.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

struct EditCommand;

// ---- records that travel only in commands ------------------------------------

// The turntable or transfer table that `place_turntable` lays down.
struct Place {
    std::string id; // empty: a new id
    std::string system;
    std::string part_no;
    Vec2 centre;
    double heading = 0.0;
    double z = 0.0;
    // Track positions that get a track, unchecked; none: the part's own choice.
    std::optional<std::vector<std::uint64_t>> tracks;
    std::string layer;
    bool operator==(const Place &) const = default;
};

// Limits of the piece solver that closes a gap with library pieces.
struct SolveOptions {
    std::uint64_t max_pieces = 8;
    bool allow_s = false;
    bool turnouts = false;
    std::vector<std::string> only; // part numbers; empty: every part of the system
    std::uint64_t budget = 3000000;
    bool operator==(const SolveOptions &) const = default;
};

// How `connect` closes its gap ("with": "flex" or "pieces").
struct ConnectFlex {
    std::optional<double> radius_mm;
    std::optional<bool> easement;
    std::string part_no;
    std::optional<double> max_len_mm;
    bool operator==(const ConnectFlex &) const = default;
};
struct ConnectPieces {
    std::string system;
    std::uint64_t index = 0; // which solution, 0 = the best
    SolveOptions options;
    bool operator==(const ConnectPieces &) const = default;
};
using ConnectHow = std::variant<ConnectFlex, ConnectPieces>;

// A point of `set_profile`: an edge end's keys beside its own (object form
// only). Not the terrain's profile point of the same name.
struct ProfilePoint {
    EdgeEnd at;
    std::optional<double> z; // mm to hold the point at; none: released
    bool operator==(const ProfilePoint &) const = default;
};

// ---- payloads, in op order -----------------------------------------------------

struct AddPiece {
    std::string system;
    std::string part_no;
    std::optional<EdgeEnd> at; // attach here; then `pose` and `z` are not used
    std::uint64_t port = 0; // connection point at `at` or `pose`, modulo the part's count
    std::optional<Pose> pose;
    std::optional<double> z;
    bool operator==(const AddPiece &) const = default;
};
struct AddFlex : FlexEdit {
    bool operator==(const AddFlex &) const = default;
};
struct UpdateFlex : FlexEdit {
    bool operator==(const UpdateFlex &) const = default;
};
struct AdoptFlex {
    std::string edge;
    bool operator==(const AdoptFlex &) const = default;
};
// Always a terrain: the command cannot remove it.
struct SetTerrain : Terrain {
    bool operator==(const SetTerrain &) const = default;
};
struct AddModule : Module {
    bool operator==(const AddModule &) const = default;
};
struct UpdateModule : Module {
    bool operator==(const UpdateModule &) const = default;
};
struct RemoveModule {
    std::string id;
    bool operator==(const RemoveModule &) const = default;
};
struct RemoveOnModule {
    std::string id;
    bool operator==(const RemoveOnModule &) const = default;
};
struct SetBoardModule {
    std::uint64_t board = 0;
    std::string module; // empty: out of its module
    bool operator==(const SetBoardModule &) const = default;
};
struct FindPlates {
    std::string id;
    bool operator==(const FindPlates &) const = default;
};
struct MoveModules {
    std::vector<std::string> ids;
    double dx = 0.0;
    double dy = 0.0;
    double rot_deg = 0.0;
    Vec2 about;
    bool operator==(const MoveModules &) const = default;
};
struct MoveModule {
    std::string id;
    double dx = 0.0;
    double dy = 0.0;
    double rot_deg = 0.0;
    Vec2 about;
    bool operator==(const MoveModule &) const = default;
};
struct JoinPlates {
    std::string id;
    bool operator==(const JoinPlates &) const = default;
};
// A module file's whole content, read without the file's version check,
// repairs or reference check: applying it runs those before merging.
struct ImportModule {
    Layout module;
    Vec2 at;
    bool operator==(const ImportModule &) const = default;
};
struct PlaceCombination {
    Combination combination;
    std::optional<EdgeEnd> at;
    std::optional<Pose> pose;
    double z = 0.0;
    bool operator==(const PlaceCombination &) const = default;
};
struct SplitFlex {
    std::string id;
    Vec2 at;
    bool operator==(const SplitFlex &) const = default;
};
struct Delete {
    std::vector<std::string> edges;
    bool close_up = false;
    bool operator==(const Delete &) const = default;
};
struct Move {
    std::vector<std::string> edges;
    double dx = 0.0;
    double dy = 0.0;
    double dz = 0.0;
    bool strand = true;
    bool operator==(const Move &) const = default;
};
struct Rotate {
    std::vector<std::string> edges;
    std::optional<Vec2> about;
    double deg = 0.0;
    bool strand = true;
    bool operator==(const Rotate &) const = default;
};
// Track joined to other track is mirrored only where its joints hold; with
// no `about` the axis runs along the track at one of them.
struct Mirror {
    std::vector<std::string> edges;
    std::optional<Vec2> about;
    double axis_deg = 0.0; // for track joined to nothing, or with `about`
    bool operator==(const Mirror &) const = default;
};
struct Join {
    EdgeEnd a;
    EdgeEnd b;
    bool operator==(const Join &) const = default;
};
struct Unjoin {
    std::vector<std::string> edges;
    bool operator==(const Unjoin &) const = default;
};
struct Pin {
    std::vector<std::string> edges;
    bool pinned = false;
    bool operator==(const Pin &) const = default;
};
struct PlaceBuilding {
    Building building;
    bool operator==(const PlaceBuilding &) const = default;
};
struct PlaceBuildings {
    std::vector<Building> buildings;
    bool operator==(const PlaceBuildings &) const = default;
};
struct RemoveBuilding {
    std::string id;
    bool operator==(const RemoveBuilding &) const = default;
};
struct PlaceTurntable : Place {
    bool operator==(const PlaceTurntable &) const = default;
};
struct SetTable {
    std::string id;
    std::optional<std::string> default_position;
    std::optional<double> speed;
    std::optional<std::uint16_t> address;
    bool operator==(const SetTable &) const = default;
};
struct PlaceScene {
    Scene scene;
    bool operator==(const PlaceScene &) const = default;
};
struct RemoveScene {
    std::string id;
    bool operator==(const RemoveScene &) const = default;
};
struct PlacePhoto {
    PhotoRef photo;
    bool operator==(const PlacePhoto &) const = default;
};
struct RemovePhoto {
    std::string id;
    bool operator==(const RemovePhoto &) const = default;
};
struct PlaceCableCar {
    CableCar car;
    bool operator==(const PlaceCableCar &) const = default;
};
struct RemoveCableCar {
    std::string id;
    bool operator==(const RemoveCableCar &) const = default;
};
struct PlaceHatch {
    Hatch hatch;
    bool operator==(const PlaceHatch &) const = default;
};
struct RemoveHatch {
    std::string id;
    bool operator==(const RemoveHatch &) const = default;
};
struct PlaceSignal {
    Signal signal;
    bool operator==(const PlaceSignal &) const = default;
};
struct RemoveSignal {
    std::string id;
    bool operator==(const RemoveSignal &) const = default;
};
struct PlaceMagnet {
    Magnet magnet;
    bool operator==(const PlaceMagnet &) const = default;
};
struct RemoveMagnet {
    std::string id;
    bool operator==(const RemoveMagnet &) const = default;
};
struct PlaceIrModule {
    IrModule module;
    bool operator==(const PlaceIrModule &) const = default;
};
struct RemoveIrModule {
    std::string id;
    bool operator==(const RemoveIrModule &) const = default;
};
struct ProposeBlocks {
    bool operator==(const ProposeBlocks &) const = default;
};
struct AddBlock {
    std::vector<std::string> edges;
    bool operator==(const AddBlock &) const = default;
};
struct RemoveBlock {
    std::string id;
    bool operator==(const RemoveBlock &) const = default;
};
struct RenameBlock {
    std::string id;
    std::string name; // blanks at both ends are cut when applied
    bool operator==(const RenameBlock &) const = default;
};
struct SwapBlockSides {
    std::string id;
    bool operator==(const SwapBlockSides &) const = default;
};
struct SplitBlock {
    std::string id;
    std::string after; // the section behind which the block is cut
    bool operator==(const SplitBlock &) const = default;
};
struct BlockOfSection {
    std::string section;
    bool operator==(const BlockOfSection &) const = default;
};
struct SetBlockStop {
    std::string id;
    std::string side; // "A" or "B", checked when applied
    std::optional<double> stop_mm;
    bool operator==(const SetBlockStop &) const = default;
};
struct SetSectionPower {
    std::string section;
    std::optional<SectionPower> power; // none: always powered
    std::string circuit;
    bool operator==(const SetSectionPower &) const = default;
};
struct SetContactAction {
    std::string sensor;
    std::optional<ContactAction> action;
    bool operator==(const SetContactAction &) const = default;
};
struct SetSectionAddress {
    std::string section;
    std::optional<std::uint16_t> address;
    bool operator==(const SetSectionAddress &) const = default;
};
struct PlaceBridge {
    Bridge bridge;
    bool operator==(const PlaceBridge &) const = default;
};
struct RemoveBridge {
    std::string id;
    bool operator==(const RemoveBridge &) const = default;
};
struct FillBridges {
    std::vector<std::string> edges;
    std::optional<KitRef> kit; // none: ramp pieces chosen by the track's curve
    bool operator==(const FillBridges &) const = default;
};
struct ClearBridges {
    std::vector<std::string> edges;
    bool operator==(const ClearBridges &) const = default;
};
struct PlaceOutput {
    Output output;
    bool operator==(const PlaceOutput &) const = default;
};
struct RemoveOutput {
    std::string id;
    bool operator==(const RemoveOutput &) const = default;
};
// The array form needs `address` (null for none).
struct SetLight {
    std::string building;
    std::optional<std::uint16_t> address;
    bool operator==(const SetLight &) const = default;
};
struct SetTunnel {
    std::vector<std::string> edges;
    bool tunnel = false;
    bool operator==(const SetTunnel &) const = default;
};
struct SetMastPins {
    std::vector<MastPin> pins;
    bool operator==(const SetMastPins &) const = default;
};
struct SetCatenary {
    std::vector<std::string> edges;
    bool catenary = false;
    bool operator==(const SetCatenary &) const = default;
};
struct SetClosure {
    std::vector<std::string> edges;
    bool closure = false;
    bool operator==(const SetClosure &) const = default;
};
struct SetReferenceParts {
    std::vector<RefPart> parts;
    bool operator==(const SetReferenceParts &) const = default;
};
struct SetTrackClass {
    std::vector<std::string> edges;
    std::optional<TrackClass> track_class; // key "class"
    bool operator==(const SetTrackClass &) const = default;
};
struct SetSupport {
    std::vector<std::string> edges;
    std::optional<KitRef> support;
    bool operator==(const SetSupport &) const = default;
};
struct SetBallast {
    std::vector<std::string> edges;
    std::optional<BallastColour> ballast;
    bool operator==(const SetBallast &) const = default;
};
struct SetSleepers {
    std::vector<std::string> edges;
    std::optional<SleeperKind> sleepers;
    bool operator==(const SetSleepers &) const = default;
};
struct SetRails {
    std::vector<std::string> edges;
    std::optional<RailLook> rails;
    bool operator==(const SetRails &) const = default;
};
struct SetBridge {
    std::vector<std::string> edges;
    bool bridge = false;
    bool operator==(const SetBridge &) const = default;
};
struct TurnPiece {
    std::string edge;
    bool operator==(const TurnPiece &) const = default;
};
struct SetPieceValues {
    std::string edge;
    std::map<std::string, double> values;
    bool operator==(const SetPieceValues &) const = default;
};
struct SetLayer {
    std::vector<std::string> edges;
    std::string layer;
    std::optional<std::string> plan; // none: every chosen object moves
    std::vector<std::uint64_t> boards;
    std::vector<std::uint64_t> drawings;
    bool operator==(const SetLayer &) const = default;
};
struct RenameLayer {
    std::string plan;
    std::string from;
    std::string to;
    bool operator==(const RenameLayer &) const = default;
};
struct AddLayer {
    std::string name;
    std::optional<std::uint64_t> index; // none: 0, the top
    bool operator==(const AddLayer &) const = default;
};
struct DeleteLayer {
    std::string plan;
    std::string name;
    bool operator==(const DeleteLayer &) const = default;
};
struct MoveLayer {
    std::string plan;
    std::string name;
    std::uint64_t index = 0;
    bool operator==(const MoveLayer &) const = default;
};
struct SetLayerFlags {
    std::string plan;
    std::string name;
    std::optional<bool> hidden; // none: unchanged
    std::optional<bool> locked;
    bool operator==(const SetLayerFlags &) const = default;
};
struct MergeLayer {
    std::string from_plan;
    std::string from;
    std::string into_plan;
    std::string into;
    bool operator==(const MergeLayer &) const = default;
};
struct SplitLayer {
    std::string plan;
    std::string name;
    bool operator==(const SplitLayer &) const = default;
};
struct SetHeights {
    std::vector<std::pair<std::string, double>> nodes; // node id, height mm
    bool operator==(const SetHeights &) const = default;
};
struct Raise {
    std::vector<std::string> edges;
    double dz = 0.0;
    bool operator==(const Raise &) const = default;
};
struct SetGrade {
    std::string edge;
    std::optional<double> start_z; // none: keeps its height
    std::optional<double> end_z;
    bool operator==(const SetGrade &) const = default;
};
struct SetGradeBetween {
    std::string from; // node ids
    std::string to;
    double start_z = 0.0;
    double end_z = 0.0;
    bool operator==(const SetGradeBetween &) const = default;
};
struct SetProfile {
    std::vector<ProfilePoint> points;
    bool operator==(const SetProfile &) const = default;
};
struct Refit {
    std::string edge;
    bool operator==(const Refit &) const = default;
};
struct LockHeight {
    std::string node;
    bool locked = false;
    std::optional<double> tangent; // mm per mm; none: the slope is free
    bool operator==(const LockHeight &) const = default;
};
struct TurnoutGrade {
    std::string turnout;
    std::optional<double> allowance_pct; // none: level
    bool operator==(const TurnoutGrade &) const = default;
};
struct SetTrackEnd {
    std::string node;
    bool buffer = false;
    bool operator==(const SetTrackEnd &) const = default;
};
struct AddBoard : Board {
    bool operator==(const AddBoard &) const = default;
};
struct UpdateBoard {
    std::uint64_t index = 0;
    Board board;
    bool operator==(const UpdateBoard &) const = default;
};
struct RemoveBoard {
    std::uint64_t index = 0;
    bool operator==(const RemoveBoard &) const = default;
};
struct AddDrawing : Drawing {
    bool operator==(const AddDrawing &) const = default;
};
struct UpdateDrawing {
    std::uint64_t index = 0;
    Drawing drawing;
    bool operator==(const UpdateDrawing &) const = default;
};
struct RemoveDrawing {
    std::uint64_t index = 0;
    bool operator==(const RemoveDrawing &) const = default;
};
struct DrawingsToBoards {
    std::vector<std::uint64_t> indices;
    bool operator==(const DrawingsToBoards &) const = default;
};
struct BoardToDrawing {
    std::uint64_t index = 0;
    bool operator==(const BoardToDrawing &) const = default;
};
// Replaces the whole settings record.
struct SetSettings : LayoutSettings {
    bool operator==(const SetSettings &) const = default;
};
struct SetProperties {
    std::string name;
    std::string notes;
    bool operator==(const SetProperties &) const = default;
};
// Applied in order; one failing command fails the whole batch.
struct Batch {
    std::string name;
    std::vector<EditCommand> commands;
    // Written out in the source: a defaulted comparison through the command
    // list that holds this type again is too deep for some compilers.
    bool operator==(const Batch &o) const;
};
struct Connect {
    EdgeEnd a;
    EdgeEnd b;
    ConnectHow how;
    bool operator==(const Connect &) const = default;
};
struct Parallel {
    std::string edge;
    double side = 0.0; // only the sign counts: >= 0 at heading + 90
    double spacing_mm = 0.0;
    std::string system;
    // Empty: the whole run of `edge`. Else only these edges and `edge` are
    // followed, each run that holds one of them once, its stretches of them
    // run the way `edge`'s run runs where they meet.
    std::vector<std::string> edges = {};
    bool operator==(const Parallel &) const = default;
};
struct UpdateTemplate {
    std::string id;
    json::Value params;
    bool operator==(const UpdateTemplate &) const = default;
};
struct ApplyTemplate {
    std::string generator; // "oval" or "helix"
    json::Value params;
    std::optional<EdgeEnd> at;
    std::optional<Pose> pose;
    bool operator==(const ApplyTemplate &) const = default;
};

using EditCommandVariant = std::variant<
    AddPiece, AddFlex, UpdateFlex, AdoptFlex, SetTerrain, AddModule, UpdateModule, RemoveModule,
    RemoveOnModule, SetBoardModule, FindPlates, MoveModules, MoveModule, JoinPlates, ImportModule,
    PlaceCombination, SplitFlex, Delete, Move, Rotate, Mirror, Join, Unjoin, Pin, PlaceBuilding,
    PlaceBuildings, RemoveBuilding, PlaceTurntable, SetTable, PlaceScene, RemoveScene, PlacePhoto,
    RemovePhoto, PlaceCableCar, RemoveCableCar, PlaceHatch, RemoveHatch, PlaceSignal, RemoveSignal,
    PlaceMagnet, RemoveMagnet, PlaceIrModule, RemoveIrModule, ProposeBlocks, AddBlock, RemoveBlock,
    RenameBlock, SwapBlockSides, SplitBlock, BlockOfSection, SetBlockStop, SetSectionPower,
    SetContactAction, SetSectionAddress, PlaceBridge, RemoveBridge, FillBridges, ClearBridges,
    PlaceOutput, RemoveOutput, SetLight, SetTunnel, SetMastPins, SetCatenary, SetClosure,
    SetReferenceParts, SetTrackClass, SetSupport, SetBallast, SetSleepers, SetRails, SetBridge,
    TurnPiece, SetPieceValues, SetLayer, RenameLayer, AddLayer, DeleteLayer, MoveLayer,
    SetLayerFlags, MergeLayer, SplitLayer, SetHeights, Raise, SetGrade, SetGradeBetween, SetProfile,
    Refit, LockHeight, TurnoutGrade, SetTrackEnd, AddBoard, UpdateBoard, RemoveBoard, AddDrawing,
    UpdateDrawing, RemoveDrawing, DrawingsToBoards, BoardToDrawing, SetSettings, SetProperties,
    Batch, Connect, Parallel, UpdateTemplate, ApplyTemplate>;

// One edit operation with its payload; the op is the alternative's index.
struct EditCommand : EditCommandVariant {
    using EditCommandVariant::EditCommandVariant;
    using EditCommandVariant::operator=;
    EditCommand() = default;
    // Defined in the source: inline, every file that copies or compares a
    // command compiles the code for all its payloads.
    EditCommand(const EditCommand &);
    EditCommand(EditCommand &&) noexcept;
    EditCommand &operator=(const EditCommand &);
    EditCommand &operator=(EditCommand &&) noexcept;
    ~EditCommand();
    bool operator==(const EditCommand &) const;

    static constexpr std::size_t op_count = std::variant_size_v<EditCommandVariant>;

    // A whole command, taken over. The message is the decoder's own.
    [[nodiscard]] static Result<EditCommand> from_value(json::Value v);
    // The same from a borrowed value, the message after "not an edit command: ".
    [[nodiscard]] static Result<EditCommand> from_json(const json::Value &v);
    // An element of a batch's `commands`, where the op may also be its index.
    [[nodiscard]] static Result<EditCommand> from_content(json::Value v);
    // Parses the text and decodes it as `from_json` does.
    [[nodiscard]] static Result<EditCommand> from_text(std::string_view text);

    // The op whose name is `name` exactly, or "unknown variant ...".
    [[nodiscard]] static Result<std::size_t> op_from_name(std::string_view name);
    // The op with index `n`, or "invalid value: ..., expected variant index 0 <= i < 106".
    [[nodiscard]] static Result<std::size_t> op_from_index(std::uint64_t n);
    // A string op; any other kind is "invalid type: ..., expected variant identifier".
    [[nodiscard]] static Result<std::size_t> op_from_value(const json::Value &v);

    static std::string_view op_name(std::size_t op);
    std::string_view op_name() const { return op_name(index()); }

    // The object form: "op" first, then the payload's keys.
    std::string to_text(bool pretty = false) const;
};

// The bounds of the numbers an edit command carries, checked by the frame
// before the command runs: every coordinate and length within ±10,000,000 mm
// (10 km of the origin) and every angle within ±1,000,000°, the bounds of a
// flex edit; other numbers (grades, speeds, parameter values) within
// ±10,000,000 as well. Beyond them a pose, a move or a turn overflows or
// loses all precision, and the plan can then be neither simulated nor
// saved. A port, which picks a connection point modulo their count, is
// refused past 4,294,967,295.
inline constexpr double kMaxCommandLength = 1e7;       // mm, and numbers without a unit
inline constexpr double kMaxCommandAngle = 1e6;        // degrees
inline constexpr std::uint64_t kMaxCommandPort = 0xffffffffu;

// Fails on the first number out of bounds, naming the op, the key (its path
// in the command's object form) and the bounds: "move: dx 1e+308 mm is not
// within ±10000000 mm". A batch is not looked into here: each of its
// commands is checked when it is applied. The flex edits of `add_flex` and
// `update_flex` are left to the flex's own check, which has the same bounds.
[[nodiscard]] Status check_command_values(const EditCommand &cmd);

} // namespace cv::edit

template <>
struct std::variant_size<cv::edit::EditCommand> : std::variant_size<cv::edit::EditCommandVariant> {};
template <std::size_t I>
struct std::variant_alternative<I, cv::edit::EditCommand>
    : std::variant_alternative<I, cv::edit::EditCommandVariant> {};

namespace cv::json {
CV_JSON_DECLARE_RECORD(cv::edit::Place);
CV_JSON_DECLARE_RECORD(cv::edit::SolveOptions);
CV_JSON_DECLARE_RECORD(cv::edit::ConnectFlex);
CV_JSON_DECLARE_RECORD(cv::edit::ConnectPieces);
CV_JSON_DECLARE_CODEC(cv::edit::ConnectHow);
CV_JSON_DECLARE_CODEC(cv::edit::ProfilePoint);
CV_JSON_DECLARE_CODEC(cv::edit::EditCommand);

// A batch's commands: each element is read as `EditCommand::from_content`
// reads it, its op possibly an index.
template <>
struct Codec<std::vector<cv::edit::EditCommand>> {
    static std::string expected() { return "a sequence"; }
    static std::string words(bool plural) {
        return plural ? "lists of edit commands" : "a list of edit commands";
    }
    static Status read(const Value &v, std::vector<cv::edit::EditCommand> &out, const ReadCtx &ctx);
    static void write(Writer &w, const std::vector<cv::edit::EditCommand> &list);
};
} // namespace cv::json
