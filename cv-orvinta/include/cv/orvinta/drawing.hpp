#pragma once
// The plan drawn on a new panel of Orvinta's track plan: every turnout and
// block Orvinta knows becomes a group of cells (a switch with a stub on each
// end; a row of track pieces carrying the block, its sensors and signals)
// near its place in the layout, at 60 mm per cell, moved to the nearest spot
// where it touches no other group. Numbered connectors between the stubs
// and rows carry the topology; buffer stops mark where the track ends.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/edit/blocks.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/orvinta/dispatch.hpp"

namespace cv::ov {

inline constexpr double kCellMm = 60;
// Rings of cells searched around a group's own cell for a free spot.
inline constexpr std::int64_t kSearchRings = 200;

struct Cell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Cell &) const = default;
};

// The cells groups already take, with a margin of one cell around each, in
// tiles of 8 × 8 so that a search tests a word per lookup.
class Occupied {
public:
    void insert(Cell c);
    bool contains(Cell c) const;
    // Whether the cell or one of its eight neighbours is taken.
    bool touches(Cell c) const;
    std::size_t size() const { return count_; }

private:
    struct Key {
        std::int64_t x, y;
        bool operator==(const Key &) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key &k) const;
    };
    static bool test(const std::unordered_map<Key, std::uint64_t, Hash> &m, Cell c);
    static bool set(std::unordered_map<Key, std::uint64_t, Hash> &m, Cell c);
    std::unordered_map<Key, std::uint64_t, Hash> taken_;
    std::unordered_map<Key, std::uint64_t, Hash> near_; // taken cells and their neighbours
    std::size_t count_ = 0;
};

// The first cell, ring by ring around (x0, y0) up to distance 199, where no
// cell of the footprint touches an occupied one (column by column from the
// west, each from the north); (x0, y0) when there is none. Marks the
// footprint's cells occupied.
Cell find_free_cell(Occupied &occupied, std::int64_t x0, std::int64_t y0, const std::vector<Cell> &footprint);

// Signal id → (block id, "A" or "B"): the end of the block's row the signal
// stands at, by the way it faces against the way the block is drawn.
std::map<std::string, std::pair<std::string, std::string>> signal_block_sides(const Layout &l);
// The same over the links of the layout already computed.
std::map<std::string, std::pair<std::string, std::string>>
signal_block_sides(const Layout &l, const edit::blocks::TrackConnections &links);

namespace dispatch {

// The whole drawing's placements. No side effects.
std::vector<json::Value> plan_placements(const Layout &l,
                                         const edit::blocks::TrackConnections &links,
                                         std::string_view panel_id);

// The drawing stage: the panel list with the new panel "Corvane" and the
// placements; with drawing off, the send ends here.
std::vector<BusRequest> draw_plan(Dispatch &d, const Layout &l);

} // namespace dispatch

} // namespace cv::ov
