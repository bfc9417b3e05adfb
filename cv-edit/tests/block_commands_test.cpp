/*
 * Runs the block commands the way an edit session does and checks their results and their
 * refusals. The session tests go through run, which wraps an operation in apply_operation and
 * expects a failing one to change nothing. The address test needs no session: it applies commands
 * given as JSON text to a bare Layout, then asks the extension checks whether objects share a
 * decoder address. In Arms the steps on the session build on what earlier ones left, so their
 * order matters.
 */
#include "ops/block_commands.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "session/session_steps.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

// Straight track of `n` edges of 100 mm with a section on each.
Layout sectioned(int n) {
    Layout l;
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        test::add_straight(l, "e" + k, "n" + k, "n" + std::to_string(i + 1), {i * 100.0, 0}, {(i + 1) * 100.0, 0});
        Section s;
        s.id = "s" + std::to_string(i + 1);
        s.intervals = {Interval{"e" + k, 0, 100}};
        l.sections.push_back(s);
    }
    // Neighbouring edges each add the node they share, so the inner nodes may stand twice; the
    // first of each id is kept.
    std::vector<Node> nodes;
    for (Node &nd : l.nodes)
        if (std::none_of(nodes.begin(), nodes.end(), [&](const Node &m) { return m.id == nd.id; }))
            nodes.push_back(nd);
    l.nodes = nodes;
    return l;
}

// Runs `op` through the session's frame; on failure the layout must be unchanged.
std::string run(EditSession &s, const OperationFn &op) {
    // The copy must be taken before the operation runs, as a failing one is compared with it. An
    // empty return means success.
    Layout before = s.layout();
    auto r = apply_operation(s, Guard::guarded, op);
    if (r.ok())
        return "";
    EXPECT_EQ(s.layout(), before) << r.error();
    return r.error();
}

TEST(BlockCommands, FailuresLeaveTheLayout) {
    test::TempConfig cfg;
    EditSession s(tracklib::Library::global(), sectioned(3));
    struct Case {
        OperationFn op;
        std::string message;
    };
    std::vector<Case> cases{
        {[](Layout &l) { return add_block_op(l, {}); }, "the selection holds no plain track (only turnouts)"},
        {[](Layout &l) { return remove_block_op(l, "B7"); }, "no block B7"},
        {[](Layout &l) { return rename_block_op(l, "B7", "X"); }, "no block B7"},
        {[](Layout &l) { return rename_block_op(l, "B1", "   "); }, "a block named  exists already"},
        {[](Layout &l) { return swap_block_sides_op(l, "B7"); }, "no block B7"},
        {[](Layout &l) { return split_block_op(l, "B1", "s3"); }, "s3 is the block's last section"},
        {[](Layout &l) { return block_of_section_op(l, "s9"); }, "no section s9"},
        {[](Layout &l) { return set_block_stop_op(l, "B7", "A", 1.0); }, "no block B7"},
        {[](Layout &l) { return set_block_stop_op(l, "B1", "a", 1.0); }, "no side a"},
        {[](Layout &l) { return set_block_stop_op(l, "B1", "AB", 1.0); }, "no side AB"},
        {[](Layout &l) { return set_section_power_op(l, "s9", std::nullopt, ""); }, "no section s9"},
        {[](Layout &l) { return set_contact_action_op(l, "p9", std::nullopt); }, "no point sensor p9"},
        {[](Layout &l) { return set_section_address_op(l, "s9", 3); }, "no section s9"},
        {[](Layout &l) { return propose_blocks_op(l); }, "the layout has blocks already"},
    };
    // The range from e0 to e2 takes in e1 as well, so B1 holds s1 to s3. The cases rely on this:
    // s3 is the last section, and a layout with a block refuses a proposal.
    ASSERT_EQ(run(s, [](Layout &l) { return add_block_op(l, {"e0", "e2"}); }), "");
    ASSERT_EQ(s.layout().blocks.size(), 1u);
    for (const Case &c : cases)
        EXPECT_EQ(run(s, c.op), c.message);
}

EditOutcome applied(Layout &l, const Extensions &ext, std::string_view command) {
    auto c = EditCommand::from_text(command);
    EXPECT_TRUE(c.ok()) << command;
    // A command that can't be parsed is turned into a failed result instead of being dereferenced,
    // so both kinds of failure are reported by the same check below.
    auto r = c.ok() ? apply_command(l, tracklib::Library::global(), ext, *c) : Result<EditOutcome>(fail(c.error()));
    EXPECT_TRUE(r.ok()) << command << ": " << r.error();
    return r.ok() ? *r : EditOutcome{};
}

std::vector<std::string> decoder_findings(const Extensions &ext, const Layout &l) {
    std::vector<std::string> out;
    // The other checks may have findings of their own on this plan, so only those with the key for
    // shared addresses count.
    for (const Issue &i : ext.run_checks(l, tracklib::Library::global()))
        if (i.key == "issue-decoder-shared")
            out.push_back(i.message);
    return out;
}

// Six main signals on 1–6, an output on 8 and a road's barriers on 9:
// the turnouts get what nothing else listens on, and two objects on one
// address are what the checks then find.
TEST(BlockCommands, ProposeGivesTurnoutsAddressesNoOtherObjectUses) {
    const Extensions ext = Extensions::make();
    Layout l;
    applied(l, ext, R"({"op":"apply_template","generator":"oval","params":{"system":"Maerklin H0 C","sidings":2}})");
    // given[0] and given[1] are read further down, so with fewer than two turnouts the test has to
    // stop here.
    ASSERT_GE(l.turnouts.size(), 2u);
    for (Turnout &t : l.turnouts)
        t.ports.clear(); // as a plan whose turnouts have no address yet
    for (std::uint16_t a = 1; a <= 6; ++a) {
        Signal s;
        s.id = "sig" + std::to_string(a);
        s.edge = l.edges[a].id;
        s.ports = {Port{a, std::nullopt}};
        l.signals.push_back(s);
    }
    Output o;
    o.id = "lamp";
    o.port.address = 8;
    l.outputs.push_back(o);
    l.terrain.emplace();
    l.terrain->roads.resize(1);
    l.terrain->roads[0].barrier_address = 9;
    EXPECT_TRUE(decoder_findings(ext, l).empty());

    applied(l, ext, R"({"op":"propose_blocks"})");
    std::vector<std::uint16_t> given;
    for (const Turnout &t : l.turnouts) {
        ASSERT_EQ(t.ports.size(), 1u) << t.id;
        given.push_back(t.ports[0].address);
    }
    // Addresses 1 to 6 are taken, which makes 7 the first free one. 8 and 9 belong to the lamp and
    // the barriers, so the second turnout gets 10.
    EXPECT_EQ(given[0], 7);
    EXPECT_EQ(given[1], 10);
    EXPECT_TRUE(decoder_findings(ext, l).empty());

    // The same checks see a signal moved onto a turnout's address.
    l.signals[0].ports[0].address = given[0];
    EXPECT_EQ(decoder_findings(ext, l),
              std::vector<std::string>{fmt::format("decoder address 7 used by {}, sig1", l.turnouts[0].id)});
}

TEST(BlockCommands, Arms) {
    test::TempConfig cfg;
    EditSession s(tracklib::Library::global(), sectioned(3));
    // The operation takes a Layout by non-const reference, which a temporary can't bind to.
    // Dereferencing the pointer gives an lvalue that lives until the full expression ends.
    auto outcome = propose_blocks_op(*std::make_unique<Layout>(sectioned(3)));
    ASSERT_TRUE(outcome.ok());
    // The label says how many it made.
    EXPECT_EQ(outcome->label, "Propose 1 block");
    EXPECT_EQ(outcome->key, "ed-blocks-propose");
    EXPECT_EQ(outcome->args, (IssueArgs{{"n", IssueNum{1, 0}}}));
    ASSERT_EQ(run(s, [](Layout &l) { return propose_blocks_op(l); }), "");
    EXPECT_EQ(s.undo_labels().back(), "Propose 1 block");

    // The section is made to name B1 first, so the rename has a reference to carry along. Blanks
    // around the new name are trimmed.
    ASSERT_EQ(run(s, [](Layout &l) {
                  l.sections[0].block = "B1";
                  return rename_block_op(l, "B1", "  Yard ");
              }),
              "");
    EXPECT_EQ(s.layout().blocks[0].id, "Yard");
    EXPECT_EQ(s.layout().sections[0].block, "Yard");
    EXPECT_EQ(run(s, [](Layout &l) { return rename_block_op(l, "Yard", "Yard"); }), "");

    // Both sides lie at track ends: no approach to stop on.
    EXPECT_EQ(run(s, [](Layout &l) { return set_block_stop_op(l, "Yard", "A", 5.0); }),
              "side A of Yard has no approach");
    // An enter section is put in by hand, which gives side A an approach. The stop is then kept in
    // whole millimetres: 12.5 becomes 13, and -5 below becomes 0.
    ASSERT_EQ(run(s, [](Layout &l) {
                  l.blocks[0].side_a.enter = {"s1"};
                  return set_block_stop_op(l, "Yard", "A", 12.5);
              }),
              "");
    EXPECT_EQ(s.layout().blocks[0].side_a.stop_mm, 13);
    ASSERT_EQ(run(s, [](Layout &l) { return set_block_stop_op(l, "Yard", "A", -5.0); }), "");
    EXPECT_EQ(s.layout().blocks[0].side_a.stop_mm, 0);
    // Without a distance the stop is at the in sensor, so a side that has none is refused. What
    // the lambda itself edited before the failure must be gone as well, since run compares the
    // whole layout.
    EXPECT_EQ(run(s, [](Layout &l) {
                  l.blocks[0].side_a.in.clear();
                  return set_block_stop_op(l, "Yard", "A", std::nullopt);
              }),
              "side A of Yard has no in sensor to stop at");

    // Yard keeps s1 and a new block takes s2 and s3. It is called B1, an id that the rename above
    // set free.
    ASSERT_EQ(run(s, [](Layout &l) { return split_block_op(l, "Yard", "s1"); }), "");
    EXPECT_EQ(s.layout().blocks.size(), 2u);
    EXPECT_EQ(s.layout().blocks[1].sections, (std::vector<std::string>{"s2", "s3"}));
    ASSERT_EQ(run(s, [](Layout &l) { return swap_block_sides_op(l, "B1"); }), "");
    EXPECT_EQ(s.layout().blocks[1].sections, (std::vector<std::string>{"s3", "s2"}));

    ASSERT_EQ(run(s, [](Layout &l) {
                  l.sections[1].circuit = "old";
                  return set_section_power_op(l, "s2", SectionPower{SectionPowerKind::output, "o1"}, "");
              }),
              "");
    EXPECT_EQ(s.layout().sections[1].circuit, "");
    EXPECT_EQ(s.layout().sections[1].power->id, "o1");
    ASSERT_EQ(run(s, [](Layout &l) { return set_section_address_op(l, "s2", 17); }), "");
    EXPECT_EQ(s.layout().sections[1].address, 17);
    // Removing a block takes its sections along: s2 and s3 go, and s1 of Yard is left.
    ASSERT_EQ(run(s, [](Layout &l) { return remove_block_op(l, "B1"); }), "");
    EXPECT_EQ(s.layout().blocks.size(), 1u);
    EXPECT_EQ(s.layout().sections.size(), 1u);
}

} // namespace
} // namespace cv::edit
