/*
 * Connects the block, section and contact commands to their ops, with the overload of `run` picked
 * by the command's type. The arms unpack the command, so the ops see plain values and not the
 * command struct. The context stays unnamed because the ops work on the layout alone, and their
 * results, failures included, are returned unchanged.
 */
#include "session/arms.hpp"
#include "ops/block_commands.hpp"

namespace cv::edit::arms {

// The op gets nothing but the layout, so the command is unnamed too.
Result<EditOutcome> run(Layout &l, const OpContext &, const ProposeBlocks &) {
    return propose_blocks_op(l);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const AddBlock &c) {
    return add_block_op(l, c.edges);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveBlock &c) {
    return remove_block_op(l, c.id);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RenameBlock &c) {
    return rename_block_op(l, c.id, c.name);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SwapBlockSides &c) {
    return swap_block_sides_op(l, c.id);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SplitBlock &c) {
    return split_block_op(l, c.id, c.after);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const BlockOfSection &c) {
    return block_of_section_op(l, c.section);
}

// The stop belongs to one side of the block, so `side` goes along with the distance in
// millimetres.
Result<EditOutcome> run(Layout &l, const OpContext &, const SetBlockStop &c) {
    return set_block_stop_op(l, c.id, c.side, c.stop_mm);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetSectionPower &c) {
    return set_section_power_op(l, c.section, c.power, c.circuit);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetContactAction &c) {
    return set_contact_action_op(l, c.sensor, c.action);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetSectionAddress &c) {
    return set_section_address_op(l, c.section, c.address);
}

} // namespace cv::edit::arms
