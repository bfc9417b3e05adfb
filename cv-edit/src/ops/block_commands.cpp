/*
 * Applies the block, section and contact commands to the layout. Commands that reshape blocks pass
 * to the `blocks` functions, while renames, stop distances, power, addresses and contact actions
 * are written here to a record found by id. Where this code writes a record itself, the checks
 * come before the first write, so a refused command has changed nothing.
 */
#include "ops/block_commands.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/edit/blocks.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

namespace {

// Gives a pointer into `l.blocks`, valid until that vector grows, shrinks or is reordered. With
// repeated ids the first block wins.
Block *find_block(Layout &l, std::string_view id) {
    for (Block &b : l.blocks)
        if (b.id == id)
            return &b;
    return nullptr;
}

Section *find_section(Layout &l, std::string_view id) {
    for (Section &s : l.sections)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

Result<EditOutcome> propose_blocks_op(Layout &l) {
    CV_ASSIGN_OR_RETURN(std::size_t n, blocks::propose(l, blocks::BlockOptions{}));
    // The count goes out twice, in the label and as the `n` argument of the message key; one block
    // gets the singular label.
    return EditOutcome::make(n == 1 ? std::string("Propose 1 block") : fmt::format("Propose {} blocks", n)).with_key("ed-blocks-propose", {{"n", IssueNum{static_cast<double>(n), 0}}});
}

Result<EditOutcome> add_block_op(Layout &l, const std::vector<std::string> &edges) {
    CV_TRY(blocks::add_block(l, edges, blocks::BlockOptions{}));
    return EditOutcome::make("Add block").with_key("ed-block-add", {});
}

Result<EditOutcome> remove_block_op(Layout &l, std::string_view id) {
    CV_TRY(blocks::remove_block(l, id));
    return EditOutcome::make("Remove block").with_key("ed-block-remove", {});
}

Result<EditOutcome> rename_block_op(Layout &l, std::string_view id, std::string_view name) {
    std::string trimmed(trim_unicode(name));
    // A block may keep its own name: without the `trimmed != id` test, renaming B1 to "B1 " would
    // find B1 itself and be refused.
    if (trimmed.empty() || (trimmed != id && find_block(l, trimmed)))
        return fail(fmt::format("a block named {} exists already", trimmed));
    Block *b = find_block(l, id);
    if (!b)
        return fail(fmt::format("no block {}", id));
    // Copied first, because the assignment below overwrites the id by which sections still refer
    // to the block.
    std::string old = b->id;
    b->id = trimmed;
    for (Section &s : l.sections)
        if (s.block && *s.block == old)
            s.block = trimmed;
    return EditOutcome::make("Rename block").with_key("ed-block-rename", {});
}

Result<EditOutcome> swap_block_sides_op(Layout &l, std::string_view id) {
    // `swap_block_sides` silently ignores an unknown id, so the failure has to come from here.
    if (!find_block(l, id))
        return fail(fmt::format("no block {}", id));
    blocks::swap_block_sides(l, id);
    return EditOutcome::make("Swap block sides").with_key("ed-block-swap", {});
}

Result<EditOutcome> split_block_op(Layout &l, std::string_view id, std::string_view after) {
    CV_TRY(blocks::split_block(l, id, after));
    return EditOutcome::make("Split block").with_key("ed-block-split", {});
}

// Reports the same label and key as `add_block_op`, so both ways of making a block read alike.
Result<EditOutcome> block_of_section_op(Layout &l, std::string_view section) {
    CV_TRY(blocks::block_of_section(l, section));
    return EditOutcome::make("Add block").with_key("ed-block-add", {});
}

Result<EditOutcome> set_block_stop_op(Layout &l, std::string_view id, std::string_view side,
                                      std::optional<double> stop_mm) {
    Block *b = find_block(l, id);
    if (!b)
        return fail(fmt::format("no block {}", id));
    if (side != "A" && side != "B")
        return fail(fmt::format("no side {}", side));
    Approach &ap = side == "A" ? b->side_a : b->side_b;
    // A side without an enter section is closed to trains, so it takes no stop distance.
    if (ap.enter.empty())
        return fail(fmt::format("side {} of {} has no approach", side, id));
    if (stop_mm) {
        // NaN and negative distances become 0 and the rest round to whole mm: -5 gives 0, 12.6
        // gives 13.
        double v = std::isnan(*stop_mm) || *stop_mm < 0 ? 0.0 : *stop_mm;
        ap.stop_mm = std::round(v);
    } else {
        // Clearing the distance leaves the in sensor as the stopping point, so a side without one
        // must keep its number.
        if (ap.in.empty())
            return fail(fmt::format("side {} of {} has no in sensor to stop at", side, id));
        ap.stop_mm.reset();
    }
    return EditOutcome::make("Stop distance").with_key("ed-block-stop", {});
}

Result<EditOutcome> set_section_power_op(Layout &l, std::string_view section, std::optional<SectionPower> power,
                                         std::string circuit) {
    Section *s = find_section(l, section);
    if (!s)
        return fail(fmt::format("no section {}", section));
    // Both fields are replaced together: no power clears the old setting, and a caller that wants
    // to keep the circuit must pass it again.
    s->power = std::move(power);
    s->circuit = std::move(circuit);
    return EditOutcome::make("Set section power").with_key("ed-section-power", {});
}

Result<EditOutcome> set_contact_action_op(Layout &l, std::string_view sensor, std::optional<ContactAction> action) {
    auto it = std::find_if(l.point_sensors.begin(), l.point_sensors.end(),
                           [&](const PointSensor &p) { return p.id == sensor; });
    if (it == l.point_sensors.end())
        return fail(fmt::format("no point sensor {}", sensor));
    it->action = action;
    return EditOutcome::make("Set contact action").with_key("ed-contact-action", {});
}

Result<EditOutcome> set_section_address_op(Layout &l, std::string_view section, std::optional<std::uint16_t> address) {
    Section *s = find_section(l, section);
    if (!s)
        return fail(fmt::format("no section {}", section));
    // None removes the address, and `next_section_address` then passes over this section.
    s->address = address;
    return EditOutcome::make("Section address").with_key("ed-section-address", {});
}

} // namespace cv::edit
