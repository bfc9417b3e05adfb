/*
 * Turns an edit command into a call of the operation for its type. A table holds one function
 * pointer per command type, at the position the type has in the command variant, so a command's
 * index picks its arm directly. apply_command settles how locks are treated and runs the arm
 * inside apply_frame, while apply_op does the lookup alone and works on whatever layout it is
 * handed. The caller passes the table in; built_arms supplies one with the block, bridge and track
 * move arms filled.
 */
#include "cv/edit/apply.hpp"

#include <string>

#include "cv/edit/block_commands.hpp"
#include "cv/edit/bridge_commands.hpp"
#include "cv/edit/frame.hpp"
#include "cv/edit/track_moves.hpp"

namespace cv::edit {

namespace {

// Position of T among the alternatives of EditCommandVariant, found at compile time by comparing T
// with each in turn. A type that is not among them yields op_count, which no match can give.
template <class T>
constexpr std::size_t op_index() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        std::size_t found = EditCommand::op_count;
        ((std::is_same_v<std::variant_alternative_t<I, EditCommandVariant>, T> ? (found = I, 0) : 0), ...);
        return found;
    }(std::make_index_sequence<EditCommand::op_count>{});
}

// An arm of an op whose operation takes the payload alone.
template <class T, auto Op>
Result<EditOutcome> arm(Layout &l, const tracklib::Library &, const Extensions &, const EditCommand &c) {
    return Op(l, std::get<T>(c));
}

// Op is a template argument, so each pair of T and Op makes its own plain function whose address
// fits the table; a lambda given here must therefore not capture. Binding T a second time replaces
// its earlier arm.
template <class T, auto Op>
void bind(ArmTable &t) {
    // Stops the build when T is not a command type, instead of using op_count as a slot.
    static_assert(op_index<T>() < EditCommand::op_count);
    t[op_index<T>()] = &arm<T, Op>;
}

ArmTable make_arms() {
    // Value-initialised, so a slot that nothing binds stays null and apply_op can recognise it.
    ArmTable t{};
    // Blocks and sections.
    bind<ProposeBlocks, [](Layout &l, const ProposeBlocks &) { return propose_blocks_op(l); }>(t);
    bind<AddBlock, [](Layout &l, const AddBlock &c) { return add_block_op(l, c.edges); }>(t);
    bind<RemoveBlock, [](Layout &l, const RemoveBlock &c) { return remove_block_op(l, c.id); }>(t);
    bind<RenameBlock, [](Layout &l, const RenameBlock &c) { return rename_block_op(l, c.id, c.name); }>(t);
    bind<SwapBlockSides, [](Layout &l, const SwapBlockSides &c) { return swap_block_sides_op(l, c.id); }>(t);
    bind<SplitBlock, [](Layout &l, const SplitBlock &c) { return split_block_op(l, c.id, c.after); }>(t);
    bind<BlockOfSection, [](Layout &l, const BlockOfSection &c) { return block_of_section_op(l, c.section); }>(t);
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
    // Bridge and ramp kits.
    bind<FillBridges, fill_bridges_op>(t);
    bind<ClearBridges, clear_bridges_op>(t);
    // Moving, turning, mirroring, detaching and pinning track.
    bind<Move, [](Layout &l, const Move &c) {
        return transform::move(l, c.edges, c.dx, c.dy, c.dz, c.strand);
    }>(t);
    bind<Rotate, [](Layout &l, const Rotate &c) {
        return transform::rotate(l, c.edges, c.about, c.deg, c.strand);
    }>(t);
    bind<Mirror, [](Layout &l, const Mirror &c) {
        return transform::mirror(l, c.edges, c.about, c.axis_deg);
    }>(t);
    bind<Unjoin, [](Layout &l, const Unjoin &c) -> Result<EditOutcome> {
        return transform::detach(l, c.edges);
    }>(t);
    bind<Pin, [](Layout &l, const Pin &c) -> Result<EditOutcome> {
        return transform::pin(l, c.edges, c.pinned);
    }>(t);
    return t;
}

} // namespace

const ArmTable &built_arms() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // thread-safe.
    static const ArmTable arms = make_arms();
    return arms;
}

// Layer commands that apply_frame gets with Guard::exempt. DeleteLayer is not among them: it runs
// guarded, and apply_command checks its own layer's lock beforehand.
bool exempt_from_lock(const EditCommand &cmd) {
    return std::holds_alternative<RenameLayer>(cmd) || std::holds_alternative<AddLayer>(cmd) ||
           std::holds_alternative<MoveLayer>(cmd) || std::holds_alternative<SetLayerFlags>(cmd) ||
           std::holds_alternative<MergeLayer>(cmd) || std::holds_alternative<SplitLayer>(cmd);
}

Result<EditOutcome> apply_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                             const EditCommand &cmd, const ArmTable &arms) {
    OpArm a = arms[cmd.index()];
    // An empty slot becomes an ordinary failure naming the op, not a call through a null pointer.
    if (!a)
        return fail(std::string(cmd.op_name()) + ": not built yet");
    return a(l, lib, ext, cmd);
}

Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                  const EditCommand &cmd, const ArmTable &arms) {
    // Comes before the frame, so a refusal returns without any arm having run.
    if (const auto *d = std::get_if<DeleteLayer>(&cmd))
        CV_TRY(refuse_locked_level(l, LevelKey{d->plan, d->name}));
    Guard g = exempt_from_lock(cmd) ? Guard::exempt : Guard::guarded;
    // The arm edits the layout x that apply_frame hands to the lambda, not l by name.
    return apply_frame(l, lib, ext, g, [&](Layout &x) { return apply_op(x, lib, ext, cmd, arms); });
}

} // namespace cv::edit
