#pragma once
// The block and section edit commands' operations: each takes the working
// copy of the layout and the command's fields, changes the copy and returns
// the outcome with its undo label and message key, or fails with the
// command's message. The command table binds them to their payloads; the
// edit frame discards the copy on failure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/control.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit {

[[nodiscard]] Result<EditOutcome> propose_blocks_op(Layout &l);
[[nodiscard]] Result<EditOutcome> add_block_op(Layout &l, const std::vector<std::string> &edges);
[[nodiscard]] Result<EditOutcome> remove_block_op(Layout &l, std::string_view id);
[[nodiscard]] Result<EditOutcome> rename_block_op(Layout &l, std::string_view id, std::string_view name);
[[nodiscard]] Result<EditOutcome> swap_block_sides_op(Layout &l, std::string_view id);
[[nodiscard]] Result<EditOutcome> split_block_op(Layout &l, std::string_view id, std::string_view after);
[[nodiscard]] Result<EditOutcome> block_of_section_op(Layout &l, std::string_view section);
// `stop_mm` none: the train stops at the side's in sensor.
[[nodiscard]] Result<EditOutcome> set_block_stop_op(Layout &l, std::string_view id, std::string_view side,
                                                    std::optional<double> stop_mm);
[[nodiscard]] Result<EditOutcome> set_section_power_op(Layout &l, std::string_view section,
                                                       std::optional<SectionPower> power, std::string circuit);
[[nodiscard]] Result<EditOutcome> set_contact_action_op(Layout &l, std::string_view sensor,
                                                        std::optional<ContactAction> action);
[[nodiscard]] Result<EditOutcome> set_section_address_op(Layout &l, std::string_view section,
                                                         std::optional<std::uint16_t> address);

} // namespace cv::edit
