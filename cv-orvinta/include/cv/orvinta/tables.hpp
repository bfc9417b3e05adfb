#pragma once
// Turntables and transfer tables assigned to Orvinta's turntables and
// traversers: which of Orvinta's numbered table tracks lies at which node
// around the table, found by searching the track outward from the table's
// positions until an assigned block is met, and the commands that turn the
// bridge.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

namespace tables {

// Edges examined per start node at most.
inline constexpr std::size_t kMaxSearchEdges = 400;

struct TrackMatch {
    std::vector<TableTrack> ov_tracks;
    std::vector<TableOp> ov_turn;
    std::vector<std::uint32_t> unplaced; // track numbers with commands but no place, Orvinta's order
    bool operator==(const TrackMatch &) const = default;
};

// The tracks of the Orvinta turntable placed around the table at `table`
// (an index into the layout's tables). Changes nothing.
TrackMatch match_tracks(const Layout &l, std::size_t table, const OvTurntable &t, const OvRegistry &r);

// Assigns the Orvinta turntable to the table `table_id` (taking it from any
// other table); the track numbers that found no place. Fails with "no table
// <id>" or the kind conflict, changing nothing.
[[nodiscard]] Result<std::vector<std::uint32_t>> assign(Layout &l, std::string_view table_id, const OvTurntable &t,
                                                        const OvRegistry &r);

// "<name> is a <Orvinta kind>, <table id> is a turntable" (or "a transfer
// table") when the kinds do not correspond.
std::optional<std::string> kind_conflict(const Table &table, const OvTurntable &t);

// Orvinta's tracks with commands that no entry of the table's `ov_tracks` has.
std::vector<std::pair<std::uint32_t, std::string>> missing_tracks(const OvTurntable &t, const Table &table);
// The same for the registry turntable the table is assigned to; empty without one.
std::vector<std::pair<std::uint32_t, std::string>> missing_tracks_of(const Table &table, const OvRegistry &r);

} // namespace tables

// Brings the tracks and turn commands of every assigned table in line with
// its Orvinta turntable; the number of tables changed.
std::size_t follow_ov_tables(Layout &l, const OvRegistry &r);

const Table *table_by_ov_id(const Layout &l, std::string_view uuid);

} // namespace cv::ov
