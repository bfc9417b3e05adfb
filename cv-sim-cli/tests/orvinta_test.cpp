// `cv-sim check` and `cv-sim ov-update` as users run them, on files the
// tests write: a layout, a trains file, Orvinta's snapshot, a Rocrail plan.
// And the Rocrail reader's rules, called directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "cv/sim/fixtures.hpp"
#include "cv/testing/earlier_files.hpp"
#include "process.hpp"
#include "program/files.hpp"
#include "program/rocrail.hpp"

namespace cv::program::test {
namespace {

// Binary mode keeps the bytes as given on every platform. The temporary stream closes the file at
// the end of the statement, before a command reads it.
void put_file(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

// One switch W12 on the interface "Bus" at address 12; no sensors, blocks or locos.
const char *kSnapshot = R"({"format_version":1,"registries":{
  "interfaces":[{"uuid":"I","name":"Bus"}],
  "switches":[{"uuid":"W","name":"W12","kind":"turnout_left","interface_id":"I",
               "positions":{"straight":[{"address":12,"state":"Green"}],"diverging":[{"address":12,"state":"Red"}]}}]}})";

// A folder of its own with the demo layout and trains held in memory. A test changes the members
// and calls save to write them, as often as it needs; until then the files on disk keep their
// former content. The two files have different stems, l and t, so the trains file does not count
// as the one belonging to the plan.
struct Files {
    TempDir dir;
    Layout layout = sim::demo::layout();
    TrainsFile trains = sim::demo::trains();
    void save() {
        EXPECT_TRUE(save_layout(dir / "l.cv-layout.json", layout).ok());
        EXPECT_TRUE(save_trains(dir / "t.cv-trains.json", trains).ok());
    }
    // Commands run inside the folder, so files are named relative to it and the messages show
    // those short names.
    Ran cv_sim(const std::vector<std::string> &args) { return run(args, dir.path()); }
};

bool has_line(const std::string &out, const std::string &line) {
    // Looks for a whole line, not a part of one. The line feed put in front lets the first line
    // match too; a last line without its line feed does not match.
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(CheckCommand, OrvintaChecklist) {
    Files f;
    f.save();
    Ran plain = f.cv_sim({"check", "l.cv-layout.json"});
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_TRUE(plain.out.ends_with("clean\n")) << plain.out;

    // The snapshot shares the stem l with the layout, and that is how check finds it without an
    // option.
    put_file(f.dir / "l.cv-ov.json", kSnapshot);
    Ran missing = f.cv_sim({"check", "l.cv-layout.json"});
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_TRUE(has_line(missing.out, "Orvinta checklist (l.cv-ov.json)")) << missing.out;
    EXPECT_TRUE(has_line(missing.out, "checklist switches: 0/1")) << missing.out;
    // Address 12 is used by both positions of the switch but is listed once.
    EXPECT_TRUE(has_line(missing.out, "unassigned: switch W12 (turnout_left, Bus [12])")) << missing.out;
    EXPECT_TRUE(missing.out.ends_with("1 problem(s)\n")) << missing.out;

    // A bare registries object is taken whole, from --ov.
    put_file(f.dir / "bare.json", R"({"switches":[{"uuid":"W","name":"W12","kind":"turnout_left"}]})");
    // The snapshot beside the plan is still there, but --ov takes precedence: without an interface
    // or positions the line shows a dash and empty brackets in place of "Bus [12]".
    Ran bare = f.cv_sim({"check", "l.cv-layout.json", "--ov", "bare.json"});
    EXPECT_TRUE(has_line(bare.out, "unassigned: switch W12 (turnout_left, — [])")) << bare.out;

    // The link goes by the uuid "W", not by the name "W12".
    f.layout.turnouts[0].ov_id = "W";
    f.save();
    Ran assigned = f.cv_sim({"check", "l.cv-layout.json"});
    EXPECT_EQ(assigned.status, 0) << assigned.out << assigned.err;
    EXPECT_TRUE(has_line(assigned.out, "checklist switches: 1/1")) << assigned.out;
    EXPECT_TRUE(assigned.out.ends_with("clean\n")) << assigned.out;

    // A file named with --ov must be readable. The check does not fall back to the good snapshot
    // beside the plan.
    Ran no_file = f.cv_sim({"check", "l.cv-layout.json", "--ov", "none.json"});
    EXPECT_EQ(no_file.status, 1);
    EXPECT_NE(no_file.err.find("reading none.json: "), std::string::npos) << no_file.err;
}

// Two locos on one address are a warning, as in the editor's problems list:
// from the trains file beside the plan, or the one --trains names.
TEST(CheckCommand, LocosSharingAnAddressAreAWarning) {
    Files f;
    // The demo loco L3 already has address 3, so L9 creates the clash.
    f.trains.vehicles.push_back(sim::loco_vehicle("L9", 3, 200));
    f.save();
    const std::string warning = "warning: L3: L3 and L9 share address 3: one throttle drives both";
    Ran apart = f.cv_sim({"check", "l.cv-layout.json"});
    // The trains file exists in the folder, but its stem is t, so the plan l is checked without
    // it.
    EXPECT_FALSE(has_line(apart.out, warning)) << "t.cv-trains.json is no plan's: " << apart.out;
    Ran named = f.cv_sim({"check", "l.cv-layout.json", "--trains", "t.cv-trains.json"});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
    EXPECT_TRUE(has_line(named.out, warning)) << named.out;
    // Under the plan's own stem the same file is picked up without an option.
    fs::copy_file(f.dir / "t.cv-trains.json", f.dir / "l.cv-trains.json");
    Ran beside = f.cv_sim({"check", "l.cv-layout.json"});
    EXPECT_TRUE(has_line(beside.out, warning)) << beside.out;
    EXPECT_TRUE(beside.out.ends_with("clean\n")) << "a warning is no error: " << beside.out;
}

// Files earlier versions wrote: both read, and what the other programs do
// with them is a finding here, where before `check` called them clean or
// refused the plan.
TEST(CheckCommand, FilesAnEarlierVersionWroteAreCheckedWithTheirFindings) {
    TempDir dir;
    cv::test::copy_earlier_plan("shared-vehicle", dir.path());
    // Exit status 0 and the "clean" at the end hold although there is a warning: a warning does
    // not count as a problem.
    Ran shared = run({"check", "shared-vehicle.cv-layout.json"}, dir.path());
    EXPECT_EQ(shared.status, 0) << shared.out << shared.err;
    EXPECT_TRUE(has_line(shared.out, "warning: X: X is left off the track: L3 already runs in train F1")) << shared.out;
    EXPECT_TRUE(shared.out.ends_with("clean\n")) << shared.out;

    cv::test::copy_earlier_plan("long-id", dir.path());
    Ran long_id = run({"check", "long-id.cv-layout.json"}, dir.path());
    EXPECT_EQ(long_id.status, 0) << long_id.out << long_id.err;
    // The id is one byte over the limit. That limit applies to new ids, so a file that already has
    // a longer one is still read and merely gets a warning.
    EXPECT_TRUE(has_line(long_id.out, "warning: " + cv::test::kLongNodeId +
                                          ": nodes[0].id has 1025 bytes, more than the 1024 a new id may have"))
        << long_id.out;
    EXPECT_TRUE(long_id.out.ends_with("clean\n")) << long_id.out;
}

// The trains file or `[]` given as the snapshot reads as an empty one; the
// check says so and fails, rather than passing on nothing.
TEST(CheckCommand, ASnapshotThatHoldsNothingIsAProblem) {
    // Both files parse as a snapshot with nothing in it, giving 0 of 0 switches. That count alone
    // would look complete, so the emptiness itself is the one problem reported.
    Files f;
    f.save();
    put_file(f.dir / "empty.json", "[]");
    for (const char *snapshot : {"t.cv-trains.json", "empty.json"}) {
        Ran r = f.cv_sim({"check", "l.cv-layout.json", "--ov", snapshot});
        EXPECT_EQ(r.status, 1) << snapshot << r.err;
        EXPECT_TRUE(has_line(r.out, "checklist switches: 0/0")) << r.out;
        EXPECT_TRUE(has_line(r.out, "the snapshot holds no sensors, switches, blocks or locos")) << r.out;
        EXPECT_TRUE(r.out.ends_with("1 problem(s)\n")) << r.out;
    }
}

// The snapshot beside the plan is the editor's: `{}`, or its lists written
// empty once Orvinta answered with nothing in them. A plain check of the
// plan passes as it did before there was one.
TEST(CheckCommand, AnEmptySnapshotBesideThePlanIsNoProblem) {
    Files f;
    f.save();
    // Two ways to write an empty snapshot: no registries at all, and registries whose lists are
    // empty.
    for (const char *snapshot : {"{}", R"({"format_version": 1, "registries": {"sensors": [], "switches": []}})"}) {
        put_file(f.dir / "l.cv-ov.json", snapshot);
        Ran beside = f.cv_sim({"check", "l.cv-layout.json"});
        EXPECT_EQ(beside.status, 0) << snapshot << beside.out << beside.err;
        EXPECT_TRUE(has_line(beside.out, "checklist switches: 0/0")) << beside.out;
        EXPECT_FALSE(has_line(beside.out, "the snapshot holds no sensors, switches, blocks or locos")) << beside.out;
        EXPECT_TRUE(beside.out.ends_with("clean\n")) << beside.out;
        // Named, the same file is what the user meant to check against.
        Ran named = f.cv_sim({"check", "l.cv-layout.json", "--ov", "l.cv-ov.json"});
        // The content is the same as in the run before; naming the file with --ov is what turns
        // its emptiness into a problem.
        EXPECT_EQ(named.status, 1) << snapshot << named.out;
        EXPECT_TRUE(named.out.ends_with("1 problem(s)\n")) << named.out;
    }
}

TEST(CheckCommand, NamesFromFilesCannotCommandTheTerminal) {
    // A switch, a Rocrail loco and a layout object whose names clear the
    // screen or move the cursor back over the line.
    Files f;
    // Each name goes in through a different reader. This one is part of the layout file and holds
    // the sequence that clears the screen.
    f.layout.blocks[0].id = "B\x1b[2J";
    f.save();
    put_file(f.dir / "s.cv-ov.json", R"({"format_version":1,"registries":{
      "switches":[{"uuid":"W","name":"W\u001b]0;owned\u0007","kind":"turnout_left"}]}})");
    // The XML reader turns &#13; into a carriage return, which would move the cursor back and let
    // "fake line" overwrite the start of the line.
    put_file(f.dir / "plan.xml", "<plan><lclist><lc id=\"L&#13;fake line\" addr=\"9\"/></lclist></plan>");
    Ran r = f.cv_sim({"check", "l.cv-layout.json", "--ov", "s.cv-ov.json", "--rocrail", "plan.xml"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_TRUE(has_line(r.out, "unassigned: switch W\\u001b]0;owned\\u0007 (turnout_left, — [])")) << r.out;
    EXPECT_TRUE(has_line(r.out, "unassigned: loco L\\rfake line (addr 9, 0 steps)")) << r.out;

    // ov-update prints names of Orvinta's trains the same way.
    put_file(f.dir / "s.cv-ov.json", R"({"format_version":1,"registries":{
      "trains":[{"uuid":"T","name":"E\u001b[1A","vehicles":[{"vehicle":{"Car":"gone"}}]}]}})");
    // The train's name holds the sequence that moves the cursor up one line. Its one vehicle
    // refers to a car the snapshot does not list, which forces a message with that name in it.
    Ran u = f.cv_sim({"ov-update", "t.cv-trains.json", "--ov", "s.cv-ov.json"});
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_TRUE(has_line(u.out, "not in the trains file: E\\u001b[1A: vehicle 1")) << u.out;
}

TEST(CheckCommand, ASnapshotOfAnotherFormatVersionIsRefused) {
    Files f;
    f.save();
    put_file(f.dir / "s.cv-ov.json", R"({"format_version":2,"registries":{}})");
    // Both subcommands read snapshots, so both have to refuse the version, and with the same
    // message.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"check", "l.cv-layout.json", "--ov", "s.cv-ov.json"},
          std::vector<std::string>{"ov-update", "t.cv-trains.json", "--ov", "s.cv-ov.json"}}) {
        Ran r = f.cv_sim(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("reading s.cv-ov.json: an Orvinta snapshot of format_version 2: this program reads "
                             "version 1"),
                  std::string::npos)
            << r.err;
    }
}

TEST(CheckCommand, RocrailPlan) {
    Files f;
    // The ids tie the layout to the plan below: the block to bk1 and the section to the feedback
    // sensor fb1. Those two count as done, while the loco has no counterpart in the trains file
    // and is the one problem.
    f.layout.blocks[0].rocrail_id = "bk1";
    f.layout.sections[0].rocrail_id = "fb1";
    f.save();
    put_file(f.dir / "plan.xml", R"(<?xml version="1.0"?>
<plan title="t"><bklist><bk id="bk1"><fbevent id="fb1" action="enter" from="all"/></bk></bklist>
  <fblist><fb id="fb1" addr="1" blockid="bk1"/></fblist>
  <lclist><lc id="BR01" addr="9" spcnt="28"/></lclist></plan>)");
    Ran r = f.cv_sim({"check", "l.cv-layout.json", "--rocrail", "plan.xml", "--trains", "t.cv-trains.json"});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char *line : {"checklist blocks: 1/1", "checklist locos: 0/1", "checklist sensors: 1/1",
                             "checklist switches: 0/0", "unassigned: loco BR01 (addr 9, 28 steps)", "1 problem(s)"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;

    put_file(f.dir / "layout.xml", "<layout/>");
    Ran wrong = f.cv_sim({"check", "l.cv-layout.json", "--rocrail", "layout.xml"});
    EXPECT_EQ(wrong.status, 1);
    // The file is well-formed XML, so the error comes from the check of its root element. It is
    // printed in two parts, what was being done and then the cause.
    EXPECT_NE(wrong.err.find("Error: reading layout.xml\n\nCaused by:\n    not a Rocrail plan (root element <layout>)"),
              std::string::npos)
        << wrong.err;
    put_file(f.dir / "empty.xml", "");
    Ran empty = f.cv_sim({"check", "l.cv-layout.json", "--rocrail", "empty.xml"});
    // An empty file fails earlier, in the XML parser, so the cause starts with "xml: " instead.
    EXPECT_NE(empty.err.find("Caused by:\n    xml: "), std::string::npos) << empty.err;
}

TEST(OvUpdateCommand, InSyncAndAdding) {
    Files f;
    f.save();
    // The car agrees with C1 of the demo trains in name, length and detection, so an update has
    // nothing to change.
    put_file(f.dir / "s.cv-ov.json",
          R"({"format_version":1,"registries":{"cars":[{"uuid":"K","name":"C1","length_mm":150,"effective_detected":true}]}})");
    // Kept from the good file before it is replaced by a broken one; the run that is in sync is
    // compared with it further down.
    const std::string before = slurp(f.dir / "t.cv-trains.json");
    std::filesystem::remove(f.dir / "t.cv-trains.json");
    put_file(f.dir / "t.cv-trains.json", "{}"); // not a trains file
    Ran bad = f.cv_sim({"ov-update", "t.cv-trains.json", "--ov", "s.cv-ov.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(slurp(f.dir / "t.cv-trains.json"), "{}"); // nothing written on a read error

    // Puts the valid trains file back after the broken one.
    f.save();
    Ran same = f.cv_sim({"ov-update", "t.cv-trains.json", "--ov", "s.cv-ov.json"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "updated 0 loco(s), 0 car(s), 0 train(s), added 0 train(s)\n");
    // When nothing differs, the file keeps its exact bytes.
    EXPECT_EQ(slurp(f.dir / "t.cv-trains.json"), before);

    // The train holds a loco that the trains file lacks and a car that the snapshot itself does
    // not list.
    put_file(f.dir / "s.cv-ov.json", R"({"format_version":1,"registries":{"locomotives":[{"uuid":"N","name":"BR 01","address":9}],
        "trains":[{"uuid":"T","name":"Express","vehicles":[{"vehicle":{"Loco":"N"}},{"vehicle":{"Car":"gone"}}]}]}})");
    Ran added = f.cv_sim({"ov-update", "t.cv-trains.json", "--ov", "s.cv-ov.json", "--add"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(added.out.starts_with("added 1 loco(s), 0 car(s)\n")) << added.out;
    // With --add the loco is created first, so the train's first vehicle is found. The second, the
    // car "gone", is still missing; vehicles are counted from 1.
    EXPECT_TRUE(has_line(added.out, "not in the trains file: Express: vehicle 2")) << added.out;
    auto trains = load_trains(f.dir / "t.cv-trains.json");
    ASSERT_TRUE(trains.ok()) << trains.error();
    // The new vehicle takes the name from the snapshot as its id, space included.
    EXPECT_TRUE(std::any_of(trains->vehicles.begin(), trains->vehicles.end(),
                            [](const Vehicle &v) { return v.id == "BR 01"; }));

    Ran no_snapshot = f.cv_sim({"ov-update", "t.cv-trains.json", "--ov", "none.json"});
    EXPECT_EQ(no_snapshot.status, 1);
    EXPECT_NE(no_snapshot.err.find("reading none.json: "), std::string::npos) << no_snapshot.err;
}

TEST(RocrailReader, ElementsWhereTheyStand) {
    // A block is found at any depth, here inside <x> and directly under <plan>, while a sensor
    // counts only inside its list, so "stray" is left out. Blocks keep their order in the
    // document.
    auto plan = rocrail::read_plan(R"(<plan><x><bk id="deep"/></x><fb id="stray"/>
      <fblist><fb id="f1" addr=" +7 " blockid=""/><fb id="f2" addr="70000"/></fblist>
      <bk id="b1"><fbevent id="f1" action="occupied" from="b9"/><fbevent id="f1" action="in" from="all-reverse"/></bk>
      <bk id="b2"><fbevent id="f1" action="enter" from="b1"/></bk></plan>)");
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    ASSERT_EQ(plan->blocks.size(), 3u);
    EXPECT_EQ(plan->blocks[0].id, "deep");
    ASSERT_EQ(plan->sensors.size(), 2u);
    // Spaces and a plus sign around the number are accepted. An empty blockid counts as none, and
    // 70000 does not fit into 16 bits and is read as 0.
    EXPECT_EQ(plan->sensors[0].addr, 7);
    EXPECT_FALSE(plan->sensors[0].blockid);
    EXPECT_EQ(plan->sensors[1].addr, 0);

    // The null pointer stands for a check without a trains file.
    const rocrail::RocrailChecklist c = rocrail::rocrail_checklist(*plan, sim::demo::layout(), nullptr);
    ASSERT_EQ(c.blocks.size(), 3u);
    ASSERT_EQ(c.blocks[1].sensors.size(), 1u); // listed in two blocks: under both
    // The roles of f1 are gathered from both blocks that mention it. The source is shown in
    // brackets for "enter" from b1, "all-reverse" becomes a minus sign, and the b9 given for
    // "occupied" does not appear.
    EXPECT_EQ(c.blocks[1].sensors[0].roles, (std::vector<std::string>{"occupied", "in -", "enter (from b1)"}));
    ASSERT_EQ(c.blocks[2].sensors.size(), 1u);
    // This is f2: it has no blockid and no block has an event for it.
    EXPECT_EQ(c.sensors_without_block.size(), 1u);

    // An entity declared in a DTD is not expanded.
    auto dtd = rocrail::read_plan(R"(<!DOCTYPE plan [<!ENTITY x "boom">]><plan title="&x;"/>)");
    ASSERT_TRUE(dtd.ok());
    // The reference stays in the title as written, so a plan cannot grow through entities it
    // declares itself.
    EXPECT_EQ(dtd->title, "&x;");
}

TEST(RocrailReader, SwitchAddresses) {
    struct Case {
        const char *type;
        std::uint16_t addr1, port1, addr2, port2;
        std::vector<std::uint16_t> want;
    };
    // With both values set, the address is (addr - 1) * 4 + port, so 2 and 3 give 7. If one of
    // them is 0, the other is used as it is: 5 and 0 give 5, 0 and 2 give 2. A second pair of
    // zeros adds nothing, and with all four at 0 the list is empty. For 16385 and 1 the result
    // would be 65537, which is held at 65535, the largest 16-bit value, instead of wrapping round
    // to 1.
    const Case cases[] = {
        {"default", 1, 1, 0, 0, {1}},     {"default", 2, 3, 0, 0, {7}},       {"default", 5, 0, 0, 0, {5}},
        {"default", 0, 2, 0, 0, {2}},     {"threeway", 1, 1, 1, 2, {1, 2}},   {"crossing", 0, 0, 0, 0, {}},
        {"default", 16385, 1, 0, 0, {65535}},
    };
    for (const Case &c : cases) {
        rocrail::RrSwitch s;
        s.type = c.type;
        s.addr1 = c.addr1;
        s.port1 = c.port1;
        s.addr2 = c.addr2;
        s.port2 = c.port2;
        EXPECT_EQ(rocrail::switch_addresses(s), c.want) << c.type << " " << c.addr1 << " " << c.port1;
    }
}

} // namespace
} // namespace cv::program::test
