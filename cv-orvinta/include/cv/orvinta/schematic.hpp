#pragma once
// Orvinta's drawn track plan: the directions of its square grid (y grows to
// the south), the straight piece of drawn track the drawing writes, and the
// graph read from a plan: elements with ports, the runs of drawn track
// between them and what is drawn along each run.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::ov {

// The eight neighbours of a cell; the opposite of d is d xor 4.
enum class CellDir : std::uint8_t { n, ne, e, se, s, sw, w, nw };

inline CellDir opposite(CellDir d) {
    return static_cast<CellDir>(static_cast<std::uint8_t>(d) ^ 4u);
}

// Exactly one of "n", "ne", "e", "se", "s", "sw", "w", "nw".
std::optional<CellDir> parse_direction(std::string_view text);
std::string_view direction_text(CellDir d);
// (dx, dy) of one step.
std::pair<std::int64_t, std::int64_t> step_of(CellDir d);

// {"placement_id", "element_type": "core.track", "panel", "geometry":
// {"cell": [x, y]}, "form": "straight", "orientation": "ew" for e and w,
// else "ns"}.
json::Value straight_track_placement(std::string_view panel, std::string_view placement_id,
                                     std::int64_t x, std::int64_t y, CellDir d);

// The panel of a placement that names none.
inline constexpr std::string_view DEFAULT_PANEL = "00000000-0000-0000-0000-000000000001";

// A port's `links` entry before a run leaves it; none is left after a build.
inline constexpr std::size_t NO_RUN = std::numeric_limits<std::size_t>::max();

struct ElementPath {
    std::string name;
    std::size_t from = 0; // port indexes
    std::size_t to = 0;
    bool operator==(const ElementPath &) const = default;
};

// A placed standalone element with a topology (switch, crossing, ...).
struct SchematicElement {
    std::string placement_id;
    std::string element_type;
    std::vector<std::string> ports; // ascending by bytes; a port is its index here
    std::vector<ElementPath> paths;
    std::vector<std::size_t> links; // per port: the run leaving it
    std::vector<CellDir> port_dirs; // after mirroring and turning
    std::optional<std::string> domain_ref;
    bool is_switch = false;
    bool operator==(const SchematicElement &) const = default;
};

struct RunEnd {
    struct Port {
        std::size_t element = 0;
        std::size_t port = 0;
        bool operator==(const Port &) const = default;
    };
    struct BufferStop {
        bool operator==(const BufferStop &) const = default;
    };
    struct Open {
        bool operator==(const Open &) const = default;
    };
    // The walk came back onto drawn track it had already passed.
    struct Loop {
        bool operator==(const Loop &) const = default;
    };
    std::variant<Port, BufferStop, Open, Loop> v = Open{};

    const Port *port() const { return std::get_if<Port>(&v); }
    bool operator==(const RunEnd &) const = default;
};

enum class AttachmentKind : std::uint8_t { Block, Sensor, Signal };
// Whether the run, going from `a` to `b`, enters the block through its A side.
enum class AttachmentSide : std::uint8_t { No, Yes, Unknown };

struct RunAttachment {
    std::string domain_ref;
    std::size_t first = 0; // pieces of the run, inclusive, counted from `a`
    std::size_t last = 0;
    AttachmentKind kind = AttachmentKind::Block;
    AttachmentSide side = AttachmentSide::Unknown;
    bool operator==(const RunAttachment &) const = default;
};

// One stretch of drawn track between two ends; `track_count` is 0 where two
// ports face each other directly.
struct SchematicRun {
    RunEnd a;
    RunEnd b;
    std::vector<RunAttachment> attachments;
    std::size_t track_count = 0;
    bool operator==(const SchematicRun &) const = default;
};

// Built afresh from a plan and not changed afterwards; holds no reference
// into the plan. Reading never fails: what does not fit is passed over,
// except unknown element types and connectors that do not join two ends.
struct Schematic {
    std::vector<SchematicElement> elements;
    std::vector<SchematicRun> runs;
    std::vector<std::string> problems;
    std::map<std::string, std::string> panel_names; // panel id → name
    std::set<std::string> unknown_types;

    // The registries object: its `placements`, `element_types` and `panels`.
    static Schematic from_plan(const json::Value &plan);
    // Everything but `panel_names`.
    static Schematic build(json::ArrayView placements, json::ArrayView element_types);

    // Records one run: links its port ends to it and gathers the attachments
    // of its pieces (`piece_attachments[i]` for the i-th piece from `a`, each
    // with the direction of the end the run enters that piece by).
    struct PieceAttachment {
        std::string domain_ref;
        AttachmentKind kind = AttachmentKind::Block;
        std::optional<CellDir> side_a;
    };
    struct RunPiece {
        CellDir entry_dir = CellDir::n;
        const std::vector<PieceAttachment> *attachments = nullptr; // may be null
    };
    void add_run(RunEnd a, RunEnd b, const std::vector<RunPiece> &pieces);

    bool operator==(const Schematic &) const = default;
};

} // namespace cv::ov
