#pragma once
// The layout document: one plain value that owns everything in a plan.
// Objects refer to each other only by id texts; a copy is a deep copy, so an
// undo step keeps a whole layout. Lookups by id take the first match in
// list order (a list holds an id twice only in a damaged file).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/accessories.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/levels.hpp"
#include "cv/layout/module.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/settings.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/track.hpp"

namespace cv {

// A node whose height the grade tools keep.
struct HeightLock {
    std::string node;
    bool locked = false;
    std::optional<double> tangent; // slope held at the node
    bool operator==(const HeightLock &) const = default;
};

// A template placed by a generator; `params` are stored unchanged.
struct PlacedTemplate {
    std::string id;
    std::string generator;
    json::Value params;
    std::optional<EdgeEnd> at;
    std::optional<Pose> pose;
    std::vector<std::string> pieces;
    bool operator==(const PlacedTemplate &) const = default;
};

// One imported plan.
struct SourceInfo {
    std::string file;
    std::string format;
    std::uint32_t format_version = 0;
    std::string prefix; // put in front of the plan's ids when plans are merged
    double z_offset_mm = 0;
    bool operator==(const SourceInfo &) const = default;
};

inline constexpr std::uint32_t kLayoutFormatVersion = 1;

// The members of a layout, an aggregate so that the file's description can
// check that it names every one; use `Layout`.
struct LayoutMembers {
    std::uint32_t format_version = kLayoutFormatVersion;
    std::string name;
    std::string notes;
    std::optional<SourceInfo> source;
    std::vector<SourceInfo> sources;
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::vector<Turnout> turnouts;
    std::vector<TrackEnd> track_ends;
    std::vector<Table> tables;
    std::vector<Gap> gaps;
    std::vector<Section> sections;
    std::vector<PointSensor> point_sensors;
    std::vector<Signal> signals;
    std::vector<Block> blocks;
    std::vector<Drawing> drawings;
    std::vector<Board> boards;
    std::vector<Building> buildings;
    std::vector<Scene> scenes;
    std::vector<Hatch> hatches;
    std::vector<CableCar> cable_cars;
    std::vector<Magnet> magnets;
    std::vector<IrModule> ir_modules;
    std::vector<PhotoRef> photos;
    std::vector<MastPin> mast_pins;
    std::vector<Output> outputs;
    std::vector<Bridge> bridges;
    std::vector<Layer> layers;
    std::vector<Module> modules;
    std::optional<Terrain> terrain;
    std::vector<HeightLock> height_locks;
    std::vector<PlacedTemplate> templates;
    LayoutSettings settings;
    PlanEdits plan_edits;
    bool operator==(const LayoutMembers &) const = default;
};

// Its copy, move, comparison and destruction are compiled once, in the
// library: inline, every file that copies a layout compiles the copy of all
// its lists. It adds no members.
struct Layout : LayoutMembers {
    Layout() = default;
    Layout(const Layout &);
    Layout(Layout &&) noexcept;
    Layout &operator=(const Layout &);
    Layout &operator=(Layout &&) noexcept;
    ~Layout();
    bool operator==(const Layout &) const;
};

// An empty layout of that name: format version 1, every list empty, no
// terrain, settings unset (the default limits apply).
Layout new_layout(std::string name);

const Node *node_by_id(const Layout &l, std::string_view id);
Node *node_by_id(Layout &l, std::string_view id);
const Edge *edge_by_id(const Layout &l, std::string_view id);
Edge *edge_by_id(Layout &l, std::string_view id);
const Turnout *turnout_by_id(const Layout &l, std::string_view id);
Turnout *turnout_by_id(Layout &l, std::string_view id);
const Section *section_by_id(const Layout &l, std::string_view id);
const PointSensor *point_sensor_by_id(const Layout &l, std::string_view id);

bool has_guide_edges(const Layout &l);

// For each edge in layout order, the shift that makes geometry drawn up to
// 10 mm away from its nodes meet them; none where a node is missing or the
// shift is larger or negligible.
std::vector<std::optional<EndShift>> fit_edge_ends(const Layout &l);

// The point `offset` mm to the left of the track at nominal distance `s`
// (clamped to the edge) along the first edge with that id.
std::optional<Vec2> point_along(const Layout &l, std::string_view edge_id, double s, double offset);

// The largest of `start` and every address of `used_decoder_addresses`.
// Section feedback addresses are another space and do not count.
std::uint16_t highest_port(const Layout &l, std::uint16_t start);

// `count` decoder addresses after the highest one in use (`highest_port`).
// Fails, naming the numbers, when they would run past
// 65535; never wraps and never repeats an address.
Result<std::vector<std::uint16_t>> next_free_ports(const Layout &l, std::uint16_t count);

// Node ids at both ends of every table position's bridge edge, sorted, unique.
std::set<std::string> table_nodes(const Layout &l);

} // namespace cv
