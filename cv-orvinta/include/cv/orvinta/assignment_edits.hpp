#pragma once
// The edits that change which Orvinta object a layout element stands for,
// in place on the layout. The editor runs each on a copy and keeps the copy
// as one undo step; a failed edit leaves the layout as it was.

#include <cstddef>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

// The section or point sensor `target` carries the sensor (its uuid,
// address and interface); whatever carried it before loses all three.
// Fails with "no section or point sensor <target>", changing nothing.
[[nodiscard]] Status assign_ov_sensor(Layout &l, std::string_view target, const OvSensor &s);

// Every turnout of the piece of `turnout` stands for the switch, with its
// ports and position colours; other turnouts lose it. Fails with "no
// turnout <id>", the mapping's text or "<switch> has no position <p> (has
// ["a", "b"])", changing nothing.
[[nodiscard]] Status assign_ov_switch(Layout &l, std::string_view turnout, const OvSwitch &s);

// Replaces the blocks by those Orvinta's approach bindings, tracks and the
// sections' `block` names explain. A block that keeps its Orvinta uuid keeps
// its Rocrail id and the stopping distances of its sides. Without Orvinta
// blocks nothing changes.
void derive_blocks(Layout &l, const OvRegistry &r);

struct FollowCounts {
    std::size_t sensors = 0;
    std::size_t switches = 0;
    std::size_t tables = 0;
    bool operator==(const FollowCounts &) const = default;
    bool any() const { return sensors + switches + tables > 0; }
};

// Takes over the addresses Orvinta now holds for the sensors, switches and
// tables already assigned.
FollowCounts follow_ov_addresses(Layout &l, const OvRegistry &r);

} // namespace cv::ov
