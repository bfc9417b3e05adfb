// Batches of edit commands, applied through the frame with fake arms.
#include "session/batch.hpp"

#include <gtest/gtest.h>

#include "cv/edit/session.hpp"
#include "session/session_steps.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

// Fake arms. Renaming a block renames the layout, warns and names an edge
// as changed; swapping block sides reports a deviation; removing a block
// fails; adding a block lays a new edge e9 off n0, open at n9.
Result<EditOutcome> batch_rename_arm(Layout &l, const tracklib::Library &, const Extensions &,
                               const EditCommand &c) {
    const auto &r = std::get<RenameBlock>(c);
    l.name = r.name;
    EditOutcome o = EditOutcome::make("Rename block").with_key("ed-rename-block", {});
    // The block id is passed on as a changed id, so a test can choose what appears in the gathered
    // list by choosing the id.
    o.changed = {r.id};
    o.warnings = {EditWarning{"warn " + r.name, {}, {}}};
    return o;
}
Result<EditOutcome> batch_deviate_arm(Layout &, const tracklib::Library &, const Extensions &,
                                const EditCommand &c) {
    EditOutcome o = EditOutcome::make("Swap");
    // The first figure is the length of the id, "B1" giving 2 and "B123" giving 4, which shows
    // whose deviation survived.
    o.deviation = Deviation{static_cast<double>(std::get<SwapBlockSides>(c).id.size()), 0.5};
    return o;
}
Result<EditOutcome> batch_fail_arm(Layout &, const tracklib::Library &, const Extensions &,
                             const EditCommand &c) {
    // The id in the message tells which of several failing commands stopped the batch.
    return fail("no block " + std::get<RemoveBlock>(c).id);
}
Result<EditOutcome> batch_lay_arm(Layout &l, const tracklib::Library &, const Extensions &,
                            const EditCommand &) {
    // The node goes in first because the next line reads it back with nodes.back(). It becomes end
    // A of e9, the end that is reported as new.
    l.nodes.push_back(test::node("n9", -100));
    l.edges.push_back(test::straight("e9", l.nodes.back(), l.nodes[0], 9));
    l.track_ends.push_back({"n9", false});
    return EditOutcome::make("Lay");
}
// Declared ahead because the batch arm needs the table and the table holds the batch arm.
const ArmTable &batch_fakes();
Result<EditOutcome> batch_arm(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                              const EditCommand &c) {
    // Nested batches get the same table, so the fakes apply at every depth.
    return apply_batch(l, lib, ext, std::get<Batch>(c), batch_fakes());
}
const ArmTable &batch_fakes() {
    // Built once, on first use. The initialiser only takes the address of batch_arm and does not
    // call it, so it never enters this function again while the table is being made.
    static const ArmTable t = [] {
        ArmTable a{};
        a[EditCommand(RenameBlock{}).index()] = &batch_rename_arm;
        a[EditCommand(SwapBlockSides{}).index()] = &batch_deviate_arm;
        a[EditCommand(RemoveBlock{}).index()] = &batch_fail_arm;
        a[EditCommand(AddBlock{}).index()] = &batch_lay_arm;
        a[EditCommand(Batch{}).index()] = &batch_arm;
        return a;
    }();
    return t;
}

EditCommand batch_rename(std::string block, std::string name) { return RenameBlock{std::move(block), std::move(name)}; }
EditCommand make_batch(std::string name, std::vector<EditCommand> commands) {
    return Batch{std::move(name), std::move(commands)};
}

Result<EditOutcome> run_batch(Layout &l, const EditCommand &c) {
    return apply_command(l, tracklib::Library::global(), Extensions{}, c, batch_fakes());
}

TEST(Batch, GathersChangedIdsAndWarningsKeepsLastDeviation) {
    Layout l = test::chain(2);
    SwapBlockSides near, far;
    near.id = "B1";
    far.id = "B123";
    auto r = run_batch(l, make_batch("Drag", {batch_rename("e1", "a"), EditCommand(far),
                                   make_batch("inner", {batch_rename("e2", "b"), batch_rename("e2", "b")}),
                                   EditCommand(near)}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Drag");
    // The batch is labelled with its own name and has no key, although the renames inside it set
    // one.
    EXPECT_EQ(r->key, "");
    // Ids from the nested batch are joined in the order of the commands, and the repeated e2 is
    // kept.
    EXPECT_EQ(r->changed, (std::vector<std::string>{"e1", "e2", "e2"}));
    EXPECT_EQ(warning_texts(r->warnings), (std::vector<std::string>{"warn a", "warn b", "warn b"}));
    // B123 reports 4 first and B1 reports 2 last, so the later value replaces the earlier one.
    EXPECT_EQ(r->deviation, (Deviation{2, 0.5}));
    EXPECT_EQ(l.name, "b"); // each element sees what the one before left
}

TEST(Batch, NewOpenEndsAreTheLastElementsOrTheWholeBatchs) {
    // The last element opens no end of its own: the frame round the batch
    // reports the ends new after the whole batch, and the new edge.
    Layout l = test::chain(1);
    auto r = run_batch(l, make_batch("Lay", {EditCommand(AddBlock{}), batch_rename("B1", "x")}));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->new_ends.size(), 1u);
    EXPECT_EQ(r->new_ends[0], (EdgeEnd{"e9", End::A}));
    // The laying arm lists no changed ids itself, so e9 is added by the frame and stands before
    // the B1 that the rename reported.
    EXPECT_EQ(r->changed, (std::vector<std::string>{"e9", "B1"}));

    Layout m = test::chain(1);
    auto last = run_batch(m, make_batch("Lay", {batch_rename("B1", "x"), EditCommand(AddBlock{})}));
    ASSERT_TRUE(last.ok()) << last.error();
    EXPECT_EQ(last->new_ends, (std::vector<EdgeEnd>{{"e9", End::A}}));

    // An empty batch succeeds with its label and changes nothing.
    Layout e = test::chain(1);
    auto empty = run_batch(e, make_batch("Nothing", {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->label, "Nothing");
    EXPECT_TRUE(empty->changed.empty());
    EXPECT_EQ(e, test::chain(1));
}

TEST(Batch, FirstFailureStopsItAndTheSessionKeepsItsLayout) {
    EditSession s(tracklib::Library::global(), test::chain(2));
    auto r = apply_with_arms(s, make_batch("Drag", {batch_rename("e1", "a"), EditCommand(RemoveBlock{"B7"}),
                                                 EditCommand(RemoveBlock{"B8"})}),
                             batch_fakes());
    ASSERT_FALSE(r.ok());
    // The message names B7, not B8, so the commands after the first failure are not run. The
    // rename before it had succeeded, and yet the session shows neither its name nor an undo step.
    EXPECT_EQ(r.error(), "no block B7");
    EXPECT_EQ(s.layout(), test::chain(2));
    EXPECT_EQ(s.undo_steps(), 0u);
    // A failure deep in a nested batch is passed on as it is.
    auto nested = apply_with_arms(s, make_batch("Outer", {make_batch("Inner", {EditCommand(RemoveBlock{"B3"})})}), batch_fakes());
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error(), "no block B3");
}

TEST(Batch, HoldsAtMostTenThousandCommandsNestedOnesCounted) {
    std::vector<EditCommand> half(5000, batch_rename("e1", "x"));
    Batch full{"Full", half};
    // A nested batch counts as one command plus its contents, while the outermost one is not
    // counted: 5000 + 1 + 4999 = 10000, exactly the limit.
    full.commands.push_back(make_batch("inner", std::vector<EditCommand>(4999, batch_rename("e1", "y"))));
    EXPECT_EQ(batch_size(full), 10000u);
    Layout l = test::chain(1);
    auto ok = run_batch(l, full);
    ASSERT_TRUE(ok.ok()) << ok.error();
    // One id for each rename, 5000 + 4999; the nested batch adds none of its own.
    EXPECT_EQ(ok->changed.size(), 9999u);

    // One more rename in the nested batch gives 5000 + 1 + 5000 = 10001, the first size over the
    // limit.
    full.commands.back() = make_batch("inner", std::vector<EditCommand>(5000, batch_rename("e1", "y")));
    EXPECT_EQ(batch_size(full), 10001u);
    Layout m = test::chain(1);
    auto over = run_batch(m, full);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "a batch holds at most 10000 commands");
}

} // namespace
} // namespace cv::edit
