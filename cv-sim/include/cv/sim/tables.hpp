#pragma once
// The simulator's state of turntables and transfer tables: where each stands
// or travels, and the feedback a standing table reports for Orvinta's tracks.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/layout.hpp"

namespace cv::sim {

struct TableState {
    bool moving = false;
    std::size_t from = 0; // stop the current move started at
    std::size_t to = 0;
    u64 start_tick = 0;
    u64 end_tick = 0;                  // the tick it arrives in
    std::optional<std::size_t> queued; // where to go as soon as the move ends
    std::size_t current = 0;           // stands at; the start stop while moving
    bool operator==(const TableState &) const = default;
};

struct FeedbackEntry {
    std::optional<std::string> interface;
    std::uint16_t address = 0;
    std::string sensor; // "<table id> track <nr>"
    bool operator==(const FeedbackEntry &) const = default;
};

struct TableFeedback {
    std::vector<FeedbackEntry> entries; // empty while moving or with a stop queued
    // Colours received for Orvinta's table operations and not used yet.
    std::map<std::uint16_t, PortColor> op_colours;
    bool turned = false; // the bridge stands half a turn off Orvinta's count
    bool operator==(const TableFeedback &) const = default;
};

// The feedback of a table standing at `stop`: its Orvinta tracks with a
// sensor that meet either node of the stop's edge.
std::vector<FeedbackEntry> table_feedback_entries(const Layout &layout, const Table &table,
                                                  std::size_t stop);

struct TableStop {
    std::size_t table = 0;
    std::size_t stop = 0;
    bool operator==(const TableStop &) const = default;
};
// The stops the plain address ranges select: a table without `ov_id` at
// address b takes addresses b, b + 1, …, two stops each (red the odd stop,
// green the even one, counted from 1). Interfaces are not looked at.
std::vector<TableStop> tables_on_accessory(const std::vector<Table> &tables, std::uint16_t address,
                                           PortColor colour);

} // namespace cv::sim
