#pragma once
// The simulator: a deterministic model of a layout and its trains that
// answers like a digital command station with occupancy feedback. It has no
// thread and no clock: its owner advances it tick by tick, changes it by
// commands and placing, and reads it through frames, queries and the event
// log. Simulated time is the tick counter times the tick length; randomness
// comes only from the seeded generator. The same layout, trains, seed and
// calls give the same event log.
//
// Lists per turnout, signal, output, table, cable car, IR module, section,
// point sensor and edge have one entry per element of the layout's list, in
// its order. Every index the simulator keeps comes from its own layout
// index; one outside its list is a broken invariant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/accessories.hpp"
#include "cv/sim/blocks.hpp"
#include "cv/sim/cars.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/event_log.hpp"
#include "cv/sim/fouling.hpp"
#include "cv/sim/frame.hpp"
#include "cv/sim/lookups.hpp"
#include "cv/sim/path.hpp"
#include "cv/sim/placing.hpp"
#include "cv/sim/realism.hpp"
#include "cv/sim/sensors.hpp"
#include "cv/sim/tables.hpp"
#include "cv/sim/train.hpp"

namespace cv::sim {

struct SimConfig {
    u64 tick_ms = 10;            // simulated ms per tick; never 0
    u64 seed = 0;                // of `rng`
    u64 default_switch_ms = 300; // of a turnout without its own switching time
    double clearance_mm = 45.0;  // track-centre distance below which tracks foul each other
    bool operator==(const SimConfig &) const = default;
};

// Per turnout, the turnouts of the same track piece (itself included), in
// layout order.
std::vector<std::vector<std::size_t>> piece_groups(const Layout &layout, const LayoutIndex &index);

// Two train names, the smaller (byte order) first.
using TrainPair = std::pair<std::string, std::string>;
TrainPair train_pair(std::string_view a, std::string_view b);

// A feedback address that reports active, with its central.
struct ActiveSensor {
    std::optional<std::string> interface;
    std::uint16_t address = 0;
    auto operator<=>(const ActiveSensor &) const = default;
};

struct TablePose {
    std::optional<double> angle_deg; // none for a transfer table or a stop without angle
    bool moving = false;
    bool operator==(const TablePose &) const = default;
};

struct CableCabins {
    bool running = false;
    std::vector<Vec3> cabins; // mm
    bool operator==(const CableCabins &) const = default;
};

// A stretch of one edge that belongs to an owner (a fouling area, a block),
// kept under its edge so a train's stretches meet only what lies on their
// own edges.
struct OwnedSpan {
    std::size_t owner = 0;
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const OwnedSpan &) const = default;
};

// What one train covers: its stretches front first, and the fouling areas
// they touch (ascending, once each). The blocks, sections and point sensors
// the stretches touch come with them, found in the same walk, so that the
// sensor step and the block checks need not walk the stretches again.
struct TrainCover {
    std::vector<EdgeInterval> stretches;
    std::vector<std::size_t> areas;
    std::vector<std::size_t> blocks;   // in the order first met, once each
    std::vector<std::size_t> sections; // as met, a section again where a stretch meets it again
    std::vector<std::size_t> points;   // as met, likewise
    bool operator==(const TrainCover &) const = default;
    // List by list: std::swap would move each through a temporary.
    friend void swap(TrainCover &a, TrainCover &b) noexcept {
        a.stretches.swap(b.stretches);
        a.areas.swap(b.areas);
        a.blocks.swap(b.blocks);
        a.sections.swap(b.sections);
        a.points.swap(b.points);
    }
};

// The by-edge lists of fouling areas, blocks, sections and point sensors
// laid out flat: edge e's items of a kind run from its start to the next
// edge's, so that a lookup reads one small record per edge rather than
// following a vector per edge and kind.
// Most edges carry none of them: a byte per edge says which kinds it
// carries, and is all that is read for the others.
struct EdgeSpans {
    struct Start {
        std::uint32_t fouling = 0, block = 0, section = 0, point = 0;
    };
    enum Kinds : std::uint8_t { kFouling = 1, kBlock = 2, kSection = 4, kPoint = 8 };
    std::vector<std::uint8_t> kinds; // per edge, of `Kinds`
    std::vector<Start> start;        // one per edge, then one past the last
    std::vector<OwnedSpan> fouling, blocks;
    std::vector<SectionSpan> sections;
    std::vector<PointSensorSpot> points;

    std::span<const OwnedSpan> blocks_on(std::size_t e) const {
        if (!(kinds[e] & kBlock))
            return {};
        return {blocks.data() + start[e].block, blocks.data() + start[e + 1].block};
    }
    std::span<const SectionSpan> sections_on(std::size_t e) const {
        if (!(kinds[e] & kSection))
            return {};
        return {sections.data() + start[e].section, sections.data() + start[e + 1].section};
    }
    std::span<const PointSensorSpot> points_on(std::size_t e) const {
        if (!(kinds[e] & kPoint))
            return {};
        return {points.data() + start[e].point, points.data() + start[e + 1].point};
    }
};

// The lookup of covers by edge and area, kept between ticks for the covers
// in `TickScratch::covers`: per key its first entry and its only train (or
// none, or many), per entry the next one of its key, its train and its key;
// unused entries chained from `free`.
struct CoverScratch {
    std::vector<std::uint32_t> head, solo, next, train, key;
    // The keys of two trains or more, unordered, and per key its place there.
    std::vector<std::uint32_t> shared, shared_at;
    // Per train, its entries in keys of two entries or more: a train with
    // none shares no key, and is answered without a walk of `shared`.
    std::vector<std::uint32_t> sharing_of;
    std::uint32_t free = 0xFFFFFFFFu;
    std::size_t trains = 0; // covers it holds, when built
    bool built = false;
};

// What a train's cover was computed from: its path and length, and the
// by-edge tables' generation. A cover is taken over from the tick before
// only while its key still matches. The keys lie side by side, 128 bytes
// each and on cache line borders (two lines a key), and hold a short path's
// steps packed in place, so that the check at the start of every tick reads
// them in order rather than following a heap list per train.
struct alignas(64) CoverKey {
    static constexpr std::size_t kPackedSteps = 10;

    bool valid = false;
    bool packed = false;       // the steps are in `packed_steps` too
    bool spare_forward = true; // the way `spare_mm` holds for
    std::uint32_t step_count = 0;
    std::uint64_t tables = 0;
    double front_mm = 0;
    double rear_mm = 0;
    double length_mm = 0;
    // How much farther the train may move within the same steps, the way
    // `spare_forward` says, before what its cover touches could change, mm
    // (`Sim::cover_spare_mm`).
    double spare_mm = 0;
    // The vehicle list `TickScratch::detected` was read from: a list of
    // another size or place is not the one it describes.
    const TrainVehicle *vehicles = nullptr;
    std::size_t vehicle_count = 0;
    std::array<std::uint32_t, kPackedSteps> packed_steps{}; // edge * 2 + 1 when reversed
    // Every step with its edge's length, read only to walk the stretches.
    std::vector<MeasuredStep> steps;
};

// How a train's detected vehicles lie along it, for the sensor step:
// unknown (walk them), one run over the whole train, or none at all.
enum class DetectedRun : std::uint8_t { Walk, Whole, None };

// Memory one tick reuses from the tick before, so that a steady tick
// allocates nothing; holds nothing between ticks that matters.
struct TickScratch {
    std::vector<TrainCover> covers; // per train, after the trains' step
    std::vector<CoverKey> cover_keys; // per entry of `covers`
    // Per entry of `covers`, read with its key's vehicle list; Walk while
    // that key is not valid. Apart from the keys, so that the sensor step
    // reads one byte per train.
    std::vector<DetectedRun> detected;
    // Per entry of `covers`, 1 while its stretches are not walked since its
    // train moved on within its spare distance (`Sim::walk_cover`).
    std::vector<std::uint8_t> unwalked;
    TrainCover moved_cover;
    std::vector<PathStep> dropped; // steps a move left behind, to undo it
    std::vector<PathOutcome> outcomes;
    std::vector<EdgeInterval> stretches;
    std::vector<std::size_t> nearby, hit, slow;
    std::vector<bool> dead;
    std::vector<std::pair<std::size_t, std::size_t>> run_through, in_block;
    std::vector<std::pair<const std::string *, const std::string *>> clashing; // names
    std::vector<std::pair<std::size_t, std::size_t>> sharing; // trains sharing a key
    std::vector<std::size_t> two, undetected;
    // Per block: trains in it, the last one; none and no train between ticks.
    std::vector<std::size_t> block_trains, block_last;
    std::vector<std::size_t> occupied; // blocks with a train in them
    std::vector<std::uint8_t> raw_sections, raw_points; // bytes: set and read apart
    std::vector<std::size_t> visit, visit_points;      // sections, point sensors to look at

    // Trains came, went or changed their vehicles: no cover is taken over.
    void forget_keys() {
        for (CoverKey &k : cover_keys)
            k.valid = false;
        detected.assign(detected.size(), DetectedRun::Walk);
    }
};

// Two covers share track, or touch one of `areas` on different edges of it.
bool covers_clash(const TrainCover &a, const TrainCover &b, std::span<const FoulingArea> areas);

struct TableTrains {
    std::vector<std::string> wholly; // every step of the path on the stop's edge
    std::vector<std::string> partly;
    bool operator==(const TableTrains &) const = default;
};

struct Sim;
namespace view {
struct ViewLookups;
struct WrittenTrack;
} // namespace view

// The lookups the layout view document reads of the simulator's layout and
// the track it writes from them, built by its first document and kept while
// the simulator lives, as its layout stays as it was built (a changed plan
// is a new simulator). The lookups point into that layout: a copied or
// moved simulator starts without them. What they wrote of each edge holds
// no reference and is carried to a copy, and to a simulator of a later
// plan (`carry_from`), whose first document takes over the elements of the
// edges that read the same there.
class ViewLookupsSlot {
  public:
    ViewLookupsSlot() = default;
    ViewLookupsSlot(const ViewLookupsSlot &other) : carried_(other.written()) {}
    ViewLookupsSlot &operator=(const ViewLookupsSlot &other);
    ~ViewLookupsSlot();
    // Documents on several threads share them; built at most once.
    const view::ViewLookups &get(const Sim &sim) const;
    // The edges `earlier` wrote, or the ones it had carried when it wrote
    // none, for the first document here.
    void carry_from(const ViewLookupsSlot &earlier) { carried_ = earlier.written(); }

  private:
    std::shared_ptr<const view::WrittenTrack> written() const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const view::ViewLookups> lookups_;
    std::shared_ptr<const view::WrittenTrack> carried_;
};

// What a build derived from the track's joins and lengths, the sections and
// the blocks (the index, the sections' spans by edge, the blocks with their
// gap walks), with the records it derived them from: the nodes, the edges'
// ids, ends and lengths, the turnouts, sections and blocks (`of` holds no
// more). Kept of a simulator replaced, for the build after an undo: its
// track is that of two builds ago, not the build before's.
struct TrackParts {
    Layout of;
    LayoutIndex index;
    std::vector<std::vector<SectionSpan>> sections_by_edge;
    std::vector<SimBlock> blocks;
    std::shared_ptr<const BlockWalks> block_walks;
};

struct Sim {
    TrainsFile trains_file; // own copy; consists formed while running are written here
    SimConfig config;
    Rng rng;
    Layout layout; // never changed after `create`: the simulator worker reuses it for a later plan
    LayoutIndex index;

    std::vector<TurnoutState> turnouts;
    // No turnout move is due before this tick: a tick looks at the turnouts
    // only from then on. Lowered by every move scheduled (`schedule_turnout`
    // is the only place a move begins).
    u64 turnout_due_first = std::numeric_limits<u64>::max();
    std::vector<std::size_t> turnout_legs; // leg of each turnout's current position
    std::vector<Trailing> turnout_trailing;
    std::vector<std::vector<std::size_t>> turnout_siblings; // turnouts of the same piece
    std::vector<SignalState> signals;
    std::vector<bool> outputs_on;
    std::vector<CableCarState> cable_cars;
    std::vector<TableState> tables;
    std::vector<TableFeedback> table_feedback;
    std::vector<bool> edge_cut; // a table track not connected now

    std::vector<SimTrain> trains; // processing order of every per-train loop

    std::vector<bool> section_reported; // after faults, as last reported
    std::vector<bool> section_detected; // raw occupancy of the last sensor step
    std::vector<std::vector<SensorOverride>> section_overrides;
    std::vector<bool> point_sensor_active;
    // Written by the sensor step alone, which also keeps the lists of the
    // sections not at rest (detected, reported or with a fault pending) and
    // of the active point sensors, ascending: the others it need not visit.
    std::vector<std::size_t> sections_live;
    std::vector<std::size_t> points_live;
    std::vector<std::size_t> powered_sections; // with power from a signal or an output
    std::vector<std::vector<SectionSpan>> sections_by_edge;
    std::vector<std::vector<PointSensorSpot>> point_sensors_by_edge;

    std::vector<SimBlock> blocks;
    // What the blocks' walks read, for the builds after this one; shared
    // with them where they take the blocks over.
    std::shared_ptr<const BlockWalks> block_walks;
    // Entry k is turnout k's junction; the crossing areas follow.
    std::vector<FoulingArea> fouling_areas;

    EventLog events;

    // Derived with the simulator: per edge, the stretches of fouling areas,
    // blocks, sections and point sensors that lie on it, flat.
    EdgeSpans edge_spans;
    std::uint64_t edge_spans_generation = 0; // counts the rebuilds
    CoverScratch cover_scratch;
    TickScratch tick_scratch;
    ViewLookupsSlot view_lookups;
    // Where the build took its index from: its own, the simulator's it was
    // built after, or the earlier parts it was given.
    enum class TrackFrom : std::uint8_t { built, previous, earlier };
    TrackFrom track_from = TrackFrom::built;

    std::vector<SimCar> cars;
    std::vector<IrModuleState> ir_module_states;
    std::vector<MagnetPole> magnet_poles;

    Realism realism;
    u64 tick_count = 0; // ticks run; simulated time is tick_ms × tick_count
    // Track power per central; on only while every entry is on.
    std::map<std::optional<std::string>, bool> power_by_central;
    std::set<std::uint16_t> barriers_down; // level-crossing addresses
    std::set<TrainPair> clash_pairs;       // fouling at the end of the last tick, in train order
    std::set<TrainPair> collided_pairs;    // collided and not yet apart
    std::set<std::size_t> two_train_blocks;
    std::set<std::size_t> undetected_blocks;
    std::set<std::pair<std::string, std::string>> car_clash_pairs; // ids ordered, last tick
    std::set<std::pair<std::string, std::string>> car_train_pairs; // (car, train), last tick
    bool has_grades = false; // some edge is not level

    // ---- building and the whole record (lib.cpp) -------------------------

    // Takes the layout over and builds every table. Refuses, naming the
    // object and the numbers, a layout whose index cannot be built (an edge
    // or turnout naming a missing node or edge), an edge whose shape cannot
    // be walked or whose length is negative or not finite, and a tick of 0 ms.
    [[nodiscard]] static Result<Sim> create(Layout layout, const SimConfig &config);
    // The same, built after `previous` (a simulator of an earlier layout,
    // none for a first build): the fouling areas of junctions that read
    // exactly what they read there are taken over rather than measured
    // again (`kept_junction_area`), and so are the index, the sections'
    // spans by edge and the blocks while what they are built from is the
    // same. The result equals a fresh build's.
    [[nodiscard]] static Result<Sim> create(Layout layout, const SimConfig &config,
                                            const Sim *previous);
    // The same, taking the index, spans and blocks over from `earlier`
    // where the build before's are not what they are built from but
    // `earlier`'s are (an undo after an edit of the track).
    [[nodiscard]] static Result<Sim> create(Layout layout, const SimConfig &config,
                                            const Sim *previous, const TrackParts *earlier);

    // Appends an event at tick_ms × tick.
    void push_event(EventKind kind);
    // Replaces the own trains file; running trains stay as they are. While
    // no train is on the track yet, the tables also take the stops the file
    // names (`TrainsFile::tables`; unknown tables and stops are passed
    // over), so that the trains placed next find their bridges there.
    void set_trains(const TrainsFile &trains);
    // The first train of that name gets max(speed, 0) and heads as wanted.
    void set_train_speed(std::string_view name, double speed_mm_s);
    const SimTrain *train_by_name(std::string_view name) const;
    // Every central's power is on (none at all counts as on).
    bool power_on() const;
    // The legs, trailing rules and closed edges of the current state; it
    // refers into the simulator, which must outlive it unchanged in size.
    RouteContext route() const;

    // One fixed step of tick_ms: due turnout and table moves, cable cars,
    // trains, road vehicles, sensors, then trains fouling each other and
    // blocks holding two trains or an undetected one.
    void tick();
    // Rebuilds the flat by-edge lookups (`edge_spans`) from `fouling_areas`,
    // `blocks`, `sections_by_edge` and `point_sensors_by_edge`.
    void index_by_edge();
    // The stretches the train covers and the fouling areas they touch.
    TrainCover cover_of(std::vector<EdgeInterval> stretches) const;
    TrainCover cover_of(const SimTrain &train) const;
    // The same into `c`, its memory reused.
    void cover_of(const SimTrain &train, TrainCover &c) const {
        cover_of(train.path, train.length_mm, c);
    }
    // What a train of `length_mm` on `path` covers, into `c`.
    void cover_of(const Path &path, double length_mm, TrainCover &c) const;
    // How far, mm, the train may move forwards (towards the front of its
    // path) or backwards before an end of the cover's first or last stretch
    // could come to or leave a fouling area, block, section or point sensor
    // on its edge, or leave its edge; 0 when a joint inside the cover lies
    // on the border of one. Only what lies ahead counts, as far as the
    // cover tells which way is ahead.
    double cover_spare_mm(const TrainCover &c, bool forward) const;
    // A cover of `tick_scratch.covers` whose train moved on within its spare
    // distance keeps its edges and all it touches, but its stretches are
    // walked only once something reads them: here, from its key.
    void walk_cover(std::size_t i);
    void walk_covers();

    // ---- train motion (motion.cpp) -----------------------------------------

    // Moves every train by one tick: electric uncoupling, power, dead
    // sections, faults, grades, collisions, coupling, run-through turnouts
    // and the power cut after a short.
    void step_trains() { (void)step_trains_covering(); }
    // The same, giving every train's cover after the step, in train order.
    std::vector<TrainCover> step_trains_covering();
    // The same into `tick_scratch.covers`.
    void step_trains_into_scratch();
    // Per section: its power comes from a signal at "Hp0" or an output off.
    std::vector<bool> dead_sections() const { return unpowered_sections(); }
    // The centre of one of the train's locomotives stands in a dead section.
    bool loco_in_dead_section(const SimTrain &train, const std::vector<bool> &dead) const;
    // Grade under the train as a fraction, positive when it climbs the way
    // it moves; 0 for a train without length.
    double train_grade(const SimTrain &train) const;
    // The path passes the turnout's node, or the train covers part of the
    // turnout's fouling area.
    bool train_on_turnout(const SimTrain &train, std::size_t node, std::size_t turnout) const;
    // Of the turnout's positions onto `leg`, the one that changes the
    // fewest other turnouts of its piece; the earlier on a tie.
    std::optional<std::size_t> switch_over_position(std::size_t turnout, std::size_t leg) const;

    // ---- commands (commands.cpp) -----------------------------------------

    // Appends the Command event, then carries the command out or appends an
    // Ignored event with the reason; never fails towards the caller.
    void command(const Command &c, const std::optional<std::string> &interface);
    void apply_command(const Command &c) { command(c, std::nullopt); }
    // The trains a locomotive command reaches, in train order.
    std::vector<std::size_t> trains_for_loco(std::optional<std::uint16_t> address,
                                             const std::optional<std::string> &loco) const;
    // Sorted by interface (none first), then address; no repeats.
    std::vector<ActiveSensor> active_sensors() const;
    // The parts of `command` with steps of their own.
    void loco_function(const cmd::LocoFunction &f);
    void accessory(const cmd::Accessory &a, const std::optional<std::string> &interface);

    // ---- turnouts (turnouts.cpp) ------------------------------------------

    // Schedules a move to position p after the turnout's switching time; a
    // pending move is replaced.
    void schedule_turnout(std::size_t turnout, std::size_t position);
    // SetTurnout: takes the position's port colours (when it has any) and
    // schedules the move.
    void set_turnout_position(std::size_t turnout, std::size_t position);
    // An accessory colour on one port; a move is scheduled when the colours
    // then match a position.
    void take_turnout_colour(std::size_t turnout, std::size_t port, PortColor colour);

    // ---- signals, cable cars, IR modules (accessories.cpp) ----------------

    void take_signal_colour(std::size_t signal, std::size_t port, PortColor colour);
    // The aspect the first signal of that id shows; none for an unknown id.
    std::optional<std::string> signal_aspect_name(std::string_view id) const;
    CableCabins cable_car_cabins(std::size_t car) const;
    // False for an unknown module or state name.
    bool set_ir_state(std::size_t module, std::string_view state);
    bool ir_output_lit(std::size_t module, std::size_t output) const;
    // Empty when the current state index is past the module's states.
    std::string ir_state_name(std::size_t module) const;

    // ---- tables (tables.cpp) ----------------------------------------------

    // Starts a move, or refuses it with an event.
    void move_table(std::size_t table, std::size_t stop);
    // Puts the table at once at the named stop (the editor's run mode).
    [[nodiscard]] Status set_table_position(std::size_t table, std::string_view stop);
    TablePose table_position(std::size_t table) const;
    TableTrains trains_on_table_track(std::size_t table, std::size_t stop) const;
    // Trains standing wholly on the from-stop's bridge move to the to-stop's.
    void carry_table_trains(std::size_t table, std::size_t from, std::size_t to);
    // Recomputes a table's feedback and reports the changes.
    void update_table_feedback(std::size_t table);
    // An accessory colour for the Orvinta operations of a table with `ov_id`;
    // true when one of its operations answered.
    bool take_table_op_colour(std::size_t table, std::uint16_t address, PortColor colour,
                              const std::optional<std::string> &interface);
    // Every stop's edge is cut but the one a standing table stands at.
    std::vector<bool> edge_cut_flags() const;
    // The tables that stand off their default position, each with the stop
    // it stands at (the stop a move started from), in table order: what a
    // trains file keeps beside the placements.
    std::vector<TablePlacement> table_placements() const;

    // ---- placing (placing.cpp) --------------------------------------------

    // Lays a consist of the own trains file out behind `front`, replacing a
    // train of the same name. Changes nothing on error, and refuses a
    // consist one of whose vehicles runs in a train of another name (after
    // a coupling, say), which would put that vehicle on the track twice.
    // A train of that name that runs coupled is laid out as it runs, with
    // what it picked up, so that nothing it runs with leaves the track.
    [[nodiscard]] std::optional<PlaceError> place(const Placement &p);
    // The first vehicle of the consist that runs in a train of another name,
    // and that train: (vehicle id, train name).
    std::optional<std::pair<std::string, std::string>> running_elsewhere(const Consist &c) const;
    // The vehicles the train of the consist's name runs with beyond the
    // consist's own, in train order, when it holds all of those: what
    // placing it again takes along. Empty when it does not run coupled.
    std::vector<std::string> running_coupled(const Consist &c) const;
    [[nodiscard]] std::optional<PlaceError> place_with_trains(const TrainsFile &trains,
                                                              const Placement &p);
    // The editor's placing: the trains file is always taken; a Placed event
    // names the block of the front.
    [[nodiscard]] std::optional<PlaceError> place_with_event(const TrainsFile &trains,
                                                             const Placement &p);
    // The place query: a consist (by id or loco address) into a block,
    // facing one of its ends, `distance_mm` in from it (0 … 100000).
    [[nodiscard]] Result<json::Value> place_in_block(std::string_view train, std::string_view block,
                                                     std::string_view facing, double distance_mm);
    // Where every train stands, in train order; placing these again gives
    // the same positions over the same turnout legs.
    std::vector<Placement> placements() const;

    // ---- sensors and faults (sensors.cpp) ------------------------------------

    // Occupancy from the vehicles that stand on the track now, with bounce
    // and dropouts while faults are on; a Sensor event per change of a
    // sensor with an address, then the contact actions of point sensors
    // that became active.
    void step_sensors();
    // The same, given every train's cover as it stands now, in train order
    // (as the tick has them after the trains' step).
    void step_sensors(std::span<const TrainCover> covers);
    // Removes every train of that name, then the sensors follow.
    void remove_train(std::string_view name);
    // Installs the settings; switching faults off clears pending faults,
    // frees stuck trains, restarts the speed variation and reports the
    // sensors as they really are.
    void set_realism(const Realism &r);
    // Frees the stuck trains (all, or those of that name) with a
    // ContactRegained event each; their names.
    std::vector<std::string> regain_contact(const std::optional<std::string> &name, bool pushed);
    // "no train <name>" for a name no train has.
    [[nodiscard]] Result<std::vector<std::string>> push_train(const std::optional<std::string> &name);

    // ---- coupling (coupling.cpp) ------------------------------------------

    // Splits train `train` in front of vehicle `split`; (kept part, part left
    // standing), or none for a split at 0 or past the last vehicle.
    std::optional<std::pair<std::string, std::string>> uncouple(std::size_t train,
                                                                std::size_t split);
    // Writes the train into the own trains file as a consist.
    void record_consist(const SimTrain &train);
    // Joins trains that meet at a combined speed of at most 30 mm/s, until
    // no pair is left; one Coupled event each. `covers` holds every train's
    // cover and is kept up to date.
    void couple_trains(std::vector<TrainCover> &covers);

    // ---- road vehicles (car_placing.cpp, car_step.cpp, car_views.cpp) -----

    // Every car placement of the file, its vehicle type from the file's own
    // road vehicles, else the car catalogue. The first failure ends it; the
    // vehicles placed before stay.
    [[nodiscard]] std::optional<PlaceError> place_road_vehicles(const TrainsFile &trains);
    // Puts one vehicle on its guide edge, replacing every vehicle of the same
    // id; the new one comes last. Changes nothing on error.
    [[nodiscard]] std::optional<PlaceError> place_car(const CarPlacement &p,
                                                      const RoadVehicle &type);
    // "Back on the guide": placed afresh where it stands, running, keeping its
    // speed setting, functions and base lane.
    [[nodiscard]] std::optional<PlaceError> put_car_back(std::string_view id);
    void remove_car(std::string_view id);
    // The car panels' operations on the first vehicle of the id; false when
    // there is none.
    bool set_car_speed(std::string_view id, double speed_mm_s);
    bool set_car_on(std::string_view id, bool on);
    bool set_car_function(std::string_view id, const std::string &function, bool on);
    // Every vehicle of that type gets a fresh copy of it.
    void update_road_vehicle(const RoadVehicle &type);
    // Poles with a point within the vehicle's hall radius of `at`.
    std::set<std::size_t> poles_near(Vec2 at, const SimCar &car) const;
    // Turnouts with a move pending.
    std::set<std::size_t> moving_turnouts() const;
    // The nearest vehicle the car's distance sensor sees (weighted mm, id).
    std::optional<std::pair<double, std::string>> car_distance_ahead(std::size_t car) const;
    // The IR sends of this tick; advances the schedules and draws from `rng`.
    std::vector<IrTransmission> ir_beacons();
    // One tick of every road vehicle; nothing at all without vehicles.
    void step_cars();

    // The state query's "cars": one object per vehicle, in list order.
    json::Value cars_json() const;
    FrameCar frame_car(const SimCar &car) const;
    // Per IR module, (id, name of its current state).
    std::vector<std::pair<std::string, std::string>> frame_ir_states() const;

    // ---- state records for clients (frame.cpp) -----------------------------

    // Per signal: (id, name of the aspect shown, empty past its aspects).
    std::vector<std::pair<std::string, std::string>> frame_signals() const;
    // Per section: its power comes from a signal showing "Hp0" or an output
    // that is off.
    std::vector<bool> unpowered_sections() const;
    // The same into `out`, its memory reused.
    void unpowered_sections(std::vector<bool> &out) const;

    // The frame for viewers; the owner knows whether it runs and how fast.
    Frame frame(bool running, double time_factor) const;
    // Nothing moves: no train or road vehicle has a speed (NaN counts as
    // moving), no turnout or table move is pending, no cable car runs.
    bool is_idle() const;
    // Of reported sections, active point sensors and standing tables'
    // feedback; ascending, once each.
    std::vector<std::uint16_t> active_sensor_addresses() const;
    std::vector<FrameTurnout> frame_turnouts() const;
    std::vector<FrameTable> frame_tables() const;
    std::vector<FrameCable> frame_cable_cars() const;
    std::vector<std::string> ir_lit() const;
    // The tables turning now, with the angle turned since they left their stop.
    std::vector<TurnedTable> turning_tables() const;

    // ---- reports for clients (view.cpp) ------------------------------------

    // The state query's answer: time, power, trains, blocks, turnouts,
    // active sensors, the size of the event log and the fault settings;
    // with `more`'s members put in, one of a key the report has in place of
    // the report's, as `json::set_member` puts them into a copy (laid out
    // with the report, so that its caller does not copy the report).
    json::Value state_report(const json::Object &more = {}) const;
    // The layout query's answer: the layout's name, its blocks, turnouts and
    // the consists of the own trains file.
    json::Value layout_summary() const;
};

// The parts of `sim`'s build a later build of the same track takes over:
// its index, spans by edge and blocks moved out, the records they came
// from copied. For a simulator let go: it is left without them, its
// layout as it was.
TrackParts take_track_parts(Sim &sim);

} // namespace cv::sim
