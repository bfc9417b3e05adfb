/*
 * Runs edit commands through apply_command and through a session, mostly with small fake
 * operations in place of the real ones. A command's index selects its slot in the arm table, and
 * the arm found there edits the layout and returns a labelled outcome. Around the arm, the frame
 * guards locked layers, and the session adds undo steps and the JSON form of commands and replies.
 * The fakes make it possible to tell what the frame does from what an operation does.
 */
#include "cv/edit/apply.hpp"

#include <gtest/gtest.h>

#include "cv/edit/session.hpp"
#include "session/session_steps.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

// Fake arms: renaming a block renames the layout; merging layers moves e1 to
// the default layer.
Result<EditOutcome> rename_arm(Layout &l, const tracklib::Library &, const Extensions &, const EditCommand &c) {
    // std::get throws if the command holds another alternative, so this arm may only stand in the
    // slot of RenameBlock.
    l.name = std::get<RenameBlock>(c).name;
    return EditOutcome::make("Rename block").with_key("ed-rename-block", {});
}
Result<EditOutcome> merge_arm(Layout &l, const tracklib::Library &, const Extensions &, const EditCommand &) {
    l.edges[0].layer = "";
    return EditOutcome::make("Merge layers");
}
Result<EditOutcome> delete_layer_arm(Layout &l, const tracklib::Library &, const Extensions &, const EditCommand &c) {
    const auto &d = std::get<DeleteLayer>(c);
    // Only the layer's record is erased. Edges that name the layer keep the name.
    std::erase_if(l.layers, [&](const Layer &y) { return y.plan == d.plan && y.name == d.name; });
    return EditOutcome::make("Delete layer");
}

ArmTable fakes() {
    ArmTable t{};
    // The default-built command serves only to supply its index, which is the slot in the table.
    t[EditCommand(RenameBlock{}).index()] = &rename_arm;
    t[EditCommand(MergeLayer{}).index()] = &merge_arm;
    t[EditCommand(DeleteLayer{}).index()] = &delete_layer_arm;
    return t;
}

// The layer yard is locked and holds the first edge; spare is unlocked and empty. Tests also call
// this again to get a fresh copy to compare with.
Layout locked() {
    Layout l = test::chain(2);
    l.edges[0].layer = "yard";
    l.layers.push_back(Layer{"yard", "", false, true});
    l.layers.push_back(Layer{"spare", "", false, false});
    return l;
}

TEST(ApplyCommand, StandInsAndOwnOperations) {
    const auto &lib = tracklib::Library::global();
    const Extensions ext;
    Layout l = test::chain(1);
    auto done = apply_command(l, lib, ext, EditCommand(RenameBlock{"B1", "x"}), fakes());
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done->label, "Rename block");
    EXPECT_EQ(l.name, "x");
    // An op without a stand-in runs its own operation: there is no block B1.
    auto own = apply_command(l, lib, ext, EditCommand(RenameBlock{"B1", "y"}));
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(l.name, "x");
    for (std::size_t i = 0; i < EditCommand::op_count; ++i)
        EXPECT_FALSE(EditCommand::op_name(i).empty());
}

TEST(ApplyCommand, LayerOperationsAndLockedLayers) {
    const auto &lib = tracklib::Library::global();
    const Extensions ext;
    Layout a = locked();
    // The fake takes the first edge off the locked layer, and the command still goes through.
    // Deleting that same layer is refused below.
    EXPECT_TRUE(apply_command(a, lib, ext, EditCommand(MergeLayer{"", "yard", "", "", }), fakes()).ok());

    Layout b = locked();
    // The fake reports success, so the refusal can only come from the lock check in apply_command.
    // The layout must still equal a fresh one afterwards.
    auto del = apply_command(b, lib, ext, EditCommand(DeleteLayer{"", "yard"}), fakes());
    ASSERT_FALSE(del.ok());
    EXPECT_EQ(del.error(), "that would change something on a locked layer");
    EXPECT_EQ(b, locked());
    // Another layer may go; the locked one keeps its content.
    Layout c = locked();
    EXPECT_TRUE(apply_command(c, lib, ext, EditCommand(DeleteLayer{"", "spare"}), fakes()).ok());
    EXPECT_TRUE(exempt_from_lock(EditCommand(SetLayerFlags{})));
    EXPECT_FALSE(exempt_from_lock(EditCommand(SetLayer{})));
    // DeleteLayer is subject to the lock check, so deleting spare succeeded because nothing on a
    // locked layer changed, not because of an exemption.
    EXPECT_FALSE(exempt_from_lock(EditCommand(DeleteLayer{})));
}

TEST(ApplyCommand, SessionTakesCommandsAndTheirJson) {
    EditSession s(tracklib::Library::global(), test::chain(1));
    auto r = apply_with_arms(s, EditCommand(RenameBlock{"B1", "renamed"}), fakes());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(reply_json(s, *r).find("name")->as_string(), "Rename block");
    EXPECT_EQ(s.undo_labels(), std::vector<std::string>{"Rename block"});
    auto bad = s.apply_json(test::args(R"({"op": "no_such_op"})"));
    ASSERT_FALSE(bad.ok());
    // Only the prefix is compared, which leaves the wording of the reason after it free to change.
    EXPECT_TRUE(bad.error().starts_with("not an edit command: ")) << bad.error();
    auto blocks = s.apply_json(test::args(R"({"op": "remove_block", "id": "B9"})"));
    ASSERT_FALSE(blocks.ok()); // the real arm: there is no such block
    // Neither the unreadable command nor the failed one may leave an undo step, so the rename is
    // still the only one.
    EXPECT_EQ(s.undo_steps(), 1u);
}

} // namespace
} // namespace cv::edit
