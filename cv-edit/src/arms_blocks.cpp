/*
 * Fills the table's slots for the block and section commands. Each lambda unpacks the command's
 * fields into the plain arguments of a block operation. Nothing is checked on the way, and what
 * the operation returns, a failure included, goes back to the caller as it is.
 */
#include "arms.hpp"
#include "cv/edit/block_commands.hpp"

namespace cv::edit::arms {

void bind_block_arms(ArmTable &t) {
    // The payload is not read; the parameter is there because arm passes it to every Op.
    bind<ProposeBlocks, [](Layout &l, const ProposeBlocks &) { return propose_blocks_op(l); }>(t);
    bind<AddBlock, [](Layout &l, const AddBlock &c) { return add_block_op(l, c.edges); }>(t);
    bind<RemoveBlock, [](Layout &l, const RemoveBlock &c) { return remove_block_op(l, c.id); }>(t);
    bind<RenameBlock, [](Layout &l, const RenameBlock &c) { return rename_block_op(l, c.id, c.name); }>(t);
    bind<SwapBlockSides, [](Layout &l, const SwapBlockSides &c) { return swap_block_sides_op(l, c.id); }>(t);
    bind<SplitBlock, [](Layout &l, const SplitBlock &c) { return split_block_op(l, c.id, c.after); }>(t);
    bind<BlockOfSection, [](Layout &l, const BlockOfSection &c) { return block_of_section_op(l, c.section); }>(t);
    // Fields go over by position, so a change in the parameter order of set_block_stop_op has to
    // be followed here.
    bind<SetBlockStop, [](Layout &l, const SetBlockStop &c) {
        return set_block_stop_op(l, c.id, c.side, c.stop_mm);
    }>(t);
    bind<SetSectionPower, [](Layout &l, const SetSectionPower &c) {
        return set_section_power_op(l, c.section, c.power, c.circuit);
    }>(t);
    bind<SetContactAction, [](Layout &l, const SetContactAction &c) {
        return set_contact_action_op(l, c.sensor, c.action);
    }>(t);
    bind<SetSectionAddress, [](Layout &l, const SetSectionAddress &c) {
        return set_section_address_op(l, c.section, c.address);
    }>(t);
}

} // namespace cv::edit::arms
