// `import` after its importer: the report and merge texts, the hand edits of
// an earlier layout replayed on a fresh import, and the subcommand as users
// run it, through the tests' build of the program whose importer reads a
// layout file as the plan (import_fixture.hpp).

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"
#include "import_fixture.hpp"
#include "process.hpp"
#include "program/files.hpp"
#include "program/import_report.hpp"
#include "program/keep_edits.hpp"

namespace cv::program::test {
namespace {

// The whole text is compared, so spacing, order and rounding all count. In the empty report the
// format name is empty too, which is why the first line starts with a space.
TEST(ImportReportText, EveryFieldAsTheConsolePrintsIt) {
    EXPECT_EQ(import_report_text(sample_report()), kSampleReportText);
    // Nothing to list: the five lines that are always there.
    EXPECT_EQ(import_report_text(server::ImportReport{}), " file v0, 0 objects\n"
                                                          "track pieces: 0, drawings: 0\n"
                                                          "parts:\n"
                                                          "turnouts from library: 0\n"
                                                          "ends: 0 of 0 connected, 0 open\n");
}

TEST(ImportReportText, HeadingsInRange) {
    struct Case {
        double heading;
        std::string shown;
    };
    // Headings are printed in the range above -180 up to and including 180, so both -180 and 540
    // show as 180.0. For 1000000.5, taking off 2778 turns (1000080) leaves -79.5, which shows that
    // large values are reduced in full and not by a single turn.
    const Case cases[] = {{270, "-90.0"},  {-180, "180.0"}, {180, "180.0"},      {540, "180.0"},
                          {-540, "180.0"}, {0, "0.0"},      {1e6 + 0.5, "-79.5"}};
    for (const Case &c : cases) {
        server::ImportReport r;
        r.open_ends = {{"e", 1, 0, 0, 0, c.heading, std::nullopt}};
        const std::string text = import_report_text(r);
        // The line feed at the end of the searched text makes the match cover the end of the line,
        // so neither further digits nor a "nearest" part can follow the heading.
        EXPECT_NE(text.find("    end 0 at (0.0, 0.0) heading " + c.shown + "\n"), std::string::npos)
            << c.heading << "\n"
            << text;
    }
}

TEST(MergeReportText, JoinedSeamsAndThoseNotFacing) {
    server::MergeSummary m;
    m.joined = {{"a:n1", "b:n1"}, {"a:n2", "b:n2"}};
    // Distances and heights are printed as whole millimetres and angles with one decimal: 12.4
    // gives 12, 3.26 gives 3.3 and 21.6 gives 22. The 30.5 lies exactly halfway and goes to the
    // even number, 30. The last field chooses whether the "not facing" remark is added.
    m.seams = {{"a:e1.A", "b:e4.B", 12.4, 3.26, 0.4, true},
               {"a:e2.B", "b:e9.A", 30.5, 170, 21.6, false}};
    EXPECT_EQ(merge_report_text(m),
              "merge: 2 ends joined across plans, 2 seams to close\n"
              "  seam a:e1.A <-> b:e4.B: 12 mm apart, 3.3\u00b0 off, 0 mm height\n"
              "  seam a:e2.B <-> b:e9.A: 30 mm apart, 170.0\u00b0 off, 22 mm height (not "
              "facing: the plans overlap here?)\n");
    EXPECT_EQ(merge_report_text({}), "merge: 0 ends joined across plans, 0 seams to close\n");
}

// Two straights of plan "a" on a line, 2 mm apart: pieces 1 and 2.
Layout two_pieces(const std::string &plan = "") {
    // The last argument of straight is the piece number that deletion keys refer to, so e1 is
    // piece 1 and e2 is piece 2.
    Layout l;
    // n2 at x = 200 and n3 at x = 202 are separate nodes, which leaves the 2 mm gap that the
    // import tests expect to see listed.
    l.nodes = {cv::test::node("n1", 0, 0), cv::test::node("n2", 200, 0),
               cv::test::node("n3", 202, 0), cv::test::node("n4", 402, 0)};
    l.edges = {cv::test::straight("e1", l.nodes[0], l.nodes[1], 1),
               cv::test::straight("e2", l.nodes[2], l.nodes[3], 2)};
    // With a plan name the key of a piece is "a:2"; with the empty default it is the bare number,
    // "2".
    for (Edge &e : l.edges)
        e.source.plan = plan;
    // All four nodes are track ends, the two at the gap included, so the import summary counts 4.
    for (const char *n : {"n1", "n2", "n3", "n4"})
        l.track_ends.push_back({n, false});
    return l;
}

// Edits that fail are collected as messages and do not stop the ones after them. The input mixes
// both kinds, so the test can check the messages first and then what was really changed in the
// layout.
TEST(ApplyPlanEdits, WhatCannotBeMadeIsNamedAndTheRestIsMade) {
    Layout l = two_pieces("a");
    PlanEdits edits;
    // "a:+2" is accepted and takes piece 2, so the plain "a:2" at the end finds nothing left.
    // "a:", "a:+" and "+" have no digits, "a:1x" has a letter after them, and 18446744073709551616
    // is 2 to the power of 64, one more than 64 bits can hold. "b:1" and "1" are well formed but
    // name a plan other than "a".
    edits.deleted = {"a:+2", "a:", "a:+", "+", "a:1x", "a:18446744073709551616", "b:1", "1", "a:2"};
    // The first bridge names an edge that does not exist, the second joins an end to itself.
    edits.bridges = {{{"zz", End::A}, {"e1", End::B}}, {{"e1", End::B}, {"e1", End::B}}};
    AddedPiece placed, refused;
    placed.id = "p1";
    placed.part_no = "24188";
    refused.id = "p2";
    refused.part_no = "nope";
    edits.added = {placed, refused};
    FlexEdit flex;
    flex.id = "flex1";
    // The first flex piece starts at the right end of e1, which survives the deletions. Its copy
    // below starts from an edge that was never there, so one succeeds and one fails.
    flex.from = {"e1", End::B};
    flex.free_end = FreeEnd{400, 0, 0};
    flex.part_no = "flex";
    FlexEdit nowhere = flex;
    nowhere.id = "flex2";
    nowhere.from = {"gone", End::A};
    edits.flex = {flex, nowhere};
    edits.open_gaps = {{{"e1", End::A}, {"e9", End::B}}};

    std::vector<std::string> asked;
    // Stands in for the parts library: it notes which pieces it was asked to place and refuses one
    // part number. It leaves the layout alone, so the test needs no real parts.
    auto place = [&](Layout &, const AddedPiece &p) -> Status {
        asked.push_back(p.id);
        if (p.part_no == "nope")
            return fail("nope is not in the library");
        return {};
    };
    const std::vector<std::string> failed = apply_plan_edits(l, edits, place);
    ASSERT_GE(failed.size(), 10u);
    // Messages come in the order deletions, bridges, added pieces, flex pieces. Eight of the nine
    // keys fail and so does the first bridge, which makes these nine; the second bridge, piece p2
    // and flex2 bring the total to twelve.
    const std::vector<std::string> head(failed.begin(), failed.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "deleted piece a:: not a piece key",
                        "deleted piece a:+: not a piece key",
                        "deleted piece +: not a piece key",
                        "deleted piece a:1x: not a piece key",
                        "deleted piece a:18446744073709551616: not a piece key",
                        "deleted piece b:1: no longer in the plan",
                        "deleted piece 1: no longer in the plan",
                        "deleted piece a:2: no longer in the plan", // the first key took it
                        "bridge zz A - e1 B: first end not found",
                    }));
    EXPECT_EQ(failed[9], "bridge e1 B - e1 B: both ends are the same");
    EXPECT_EQ(failed[10], "piece p2 (nope): nope is not in the library");
    ASSERT_EQ(failed.size(), 12u);
    // Only the start is compared, which leaves the wording of the reason free to change.
    EXPECT_EQ(failed[11].rfind("flex flex2: ", 0), 0u) << failed[11];

    // Made, and recorded again as the layout's own edits.
    EXPECT_EQ(asked, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(edge_by_id(l, "e2"), nullptr);
    // What was applied is recorded under its normal key: "a:+2" was given and "a:2" is stored.
    // Keys that failed are not carried over.
    EXPECT_EQ(l.plan_edits.deleted, (std::vector<std::string>{"a:2"}));
    EXPECT_FALSE(flex_edges(l, "flex1").empty());
    // Just flex1 is recorded; flex2 could not be made.
    EXPECT_EQ(l.plan_edits.flex.size(), 1u);
    // Open gaps are taken over as they are, even though edge e9 is not in this layout.
    EXPECT_EQ(l.plan_edits.open_gaps, edits.open_gaps);

    // Nothing recorded: nothing to do, nothing fails.
    Layout same = two_pieces("a");
    EXPECT_TRUE(apply_plan_edits(same, PlanEdits{}, place).empty());
    EXPECT_EQ(same, two_pieces("a"));
}

// The tests' build of the program, in `dir`.
Ran import(const std::vector<std::string> &args, const fs::path &dir) {
    // The subcommand name goes in front, and the third argument of run picks the build whose
    // importer accepts layout files as plans.
    std::vector<std::string> all{"import"};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, dir, CV_SIM_TEST_IMPORTER_PROGRAM);
}

void write_plan(const fs::path &path, const Layout &l) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a program is started to read it.
    std::ofstream(path) << layout_to_json(l);
}

TEST(ImportCommand, OnePlanWithItsReportGapsAndMarks) {
    TempDir dir;
    write_plan(dir / "p.layout", two_pieces());
    Ran r = import({"p.layout", "--report", "--svg", "p.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The report is the fixed sample and does not describe this plan, hence 9 track pieces in it
    // beside 2 edges in the summary. The gap line and the summary are worked out from the layout
    // itself.
    EXPECT_EQ(r.out,
              kSampleReportText +
                  "1 small gaps to confirm in the editor (closed in reality, or left open):\n"
                  "  e1 B <-> e2 A: 2.0 mm, 0.0\u00b0, 0 mm height\n"
                  "p: 4 nodes, 2 edges, 0 turnouts, 4 track ends -> p.cv-layout.json\n");
    auto written = load_layout(dir / "p.cv-layout.json");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->edges.size(), 2u);
    // A ring at every open end the importer reported, titled as listed.
    const std::string svg = slurp(dir / "p.svg");
    for (const char *title : {"<title>obj 7 e7 end 0</title>", "<title>obj 3 e3 end 1</title>",
                              "<title>obj 7 e7 end 2</title>", "<title>obj 12 e12 end 0</title>"})
        EXPECT_NE(svg.find(title), std::string::npos) << title;
    // The ring stands at the reported position rounded to one decimal: 100.04 and -20.06 become
    // 100.0 and -20.1.
    EXPECT_NE(svg.find("<circle cx=\"100.0\" cy=\"-20.1\" r=\"14\""), std::string::npos);

    // Without --report only what follows the report; a second run refuses
    // to replace the first file.
    fs::remove(dir / "p.cv-layout.json");
    // The earlier result has to be removed first, because an import does not replace an existing
    // layout unless told to.
    Ran quiet = import({"p.layout"}, dir.path());
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("RailModeller file"), std::string::npos);
    const std::string first = slurp(dir / "p.cv-layout.json");
    Ran again = import({"p.layout"}, dir.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(
        again.err,
        "Error: p.cv-layout.json exists (its sections, blocks and mapping would be lost); pass "
        "--force to overwrite it, or -o for another file\n");
    // The refusal must leave the existing file byte for byte as it was.
    EXPECT_EQ(slurp(dir / "p.cv-layout.json"), first);
}

TEST(ImportCommand, MergedPlansHaveHeadingsAndTheMergeText) {
    TempDir dir;
    write_plan(dir / "a.layout", two_pieces());
    // The second plan lies 1000 mm to the side of the first, so that no ends are joined across the
    // plans and no seams are listed.
    Layout far = two_pieces();
    for (Node &n : far.nodes)
        n.pos.y += 1000;
    // The edges were built from the old node positions, so each one is built again between its
    // moved nodes, keeping its id and piece number.
    for (Edge &e : far.edges)
        e = cv::test::straight(e.id, *node_by_id(far, e.a), *node_by_id(far, e.b), e.source.index);
    write_plan(dir / "b.layout", far);
    Ran r = import({"a.layout", "b.layout", "--report", "--svg", "ab.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Each plan's report comes under a heading with the plan's name, in the order of the
    // arguments, and the merge text follows after all of them.
    const std::string reports = "== a\n" + kSampleReportText + "== b\n" + kSampleReportText;
    ASSERT_EQ(r.out.substr(0, reports.size()), reports) << r.out;
    // After a merge the ids carry the plan name in front, as in "a:e1", which keeps the two e1
    // apart. The output file is named after both plans.
    EXPECT_EQ(r.out.substr(reports.size()),
              "merge: 0 ends joined across plans, 0 seams to close\n"
              "2 small gaps to confirm in the editor (closed in reality, or left open):\n"
              "  a:e1 B <-> a:e2 A: 2.0 mm, 0.0\u00b0, 0 mm height\n"
              "  b:e1 B <-> b:e2 A: 2.0 mm, 0.0\u00b0, 0 mm height\n"
              "a+b: 8 nodes, 4 edges, 0 turnouts, 8 track ends -> a+b.cv-layout.json\n");
    EXPECT_TRUE(fs::exists(dir / "a+b.cv-layout.json"));
    const std::string svg = slurp(dir / "ab.svg");
    // The ring titles carry the plan name as well, since both plans report the same objects.
    EXPECT_NE(svg.find("<title>a:obj 7 e7 end 0</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>b:obj 12 e12 end 0</title>"), std::string::npos);

    // One plan given a name goes the merge's way.
    Ran named = import({"a.layout:name=left", "-o", "left.cv-layout.json"}, dir.path());
    ASSERT_EQ(named.status, 0) << named.err;
    // The merge line at the start is what tells this path from the plain import of a single plan,
    // which does not print it.
    EXPECT_EQ(named.out.rfind("merge: 0 ends joined across plans, 0 seams to close\n", 0), 0u)
        << named.out;
}

TEST(ImportCommand, KeepEditsReplaysTheEarlierLayout) {
    TempDir dir;
    write_plan(dir / "p.layout", two_pieces());
    ASSERT_EQ(import({"p.layout"}, dir.path()).status, 0);

    // The hand work done on the first import in the editor.
    auto earlier = load_layout(dir / "p.cv-layout.json");
    ASSERT_TRUE(earlier.ok()) << earlier.error();
    Layout &l = *earlier;
    // Deleting through the library also records the piece in the layout's plan edits, as key "1".
    // Together with the key added by hand below, that makes the 2 deleted pieces in the output.
    ASSERT_TRUE(delete_piece(l, "e1").ok());
    // There is no piece 7 and no edge zz, so this deletion and the next bridge are meant to fail
    // on replay. The open gap names the missing edge e9 and is kept all the same.
    l.plan_edits.deleted.push_back("7");
    l.plan_edits.bridges.push_back({{"zz", End::A}, {"e2", End::B}});
    l.plan_edits.open_gaps.push_back({{"e2", End::A}, {"e9", End::B}});
    AddedPiece piece;
    piece.id = "p1";
    piece.system = "x";
    piece.part_no = "nope";
    piece.pose = Pose{{0, 500}, 0};
    l.plan_edits.added.push_back(piece);
    l.settings.tolerance_mm = 3;
    Section s;
    s.id = "s1";
    // Sections are not replayed, so this one should lead to the "not kept" line and be absent from
    // the new layout.
    s.intervals = {{"e2", 0, 10}};
    l.sections.push_back(s);
    ASSERT_TRUE(save_layout(dir / "p.cv-layout.json", l).ok());

    Ran r = import({"p.layout", "--keep-edits", "p.cv-layout.json", "-o", "q.cv-layout.json"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The counts say what the earlier layout held, not what succeeded: piece 7, the bridge and p1
    // are counted as kept and listed again among the 3 failures. With e1 gone, 2 nodes and 1 edge
    // remain and there is no small gap left to list.
    EXPECT_EQ(
        r.out,
        "kept 0 flex pieces, 1 added and 2 deleted pieces, 1 closed and 1 open gaps, the settings; "
        "3 could not be applied\n"
        "  not kept: sections, blocks and sensors (map them again in the editor)\n"
        "  deleted piece 7: no longer in the plan\n"
        "  bridge zz A - e2 B: first end not found\n"
        "  piece p1 (nope): nope is not a placeable part of x\n"
        "p: 2 nodes, 1 edges, 0 turnouts, 2 track ends -> q.cv-layout.json\n");
    auto kept = load_layout(dir / "q.cv-layout.json");
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(edge_by_id(*kept, "e1"), nullptr);
    // Key "7" failed, so it is dropped from the new layout and will not be reported again by the
    // next replay.
    EXPECT_EQ(kept->plan_edits.deleted, (std::vector<std::string>{"1"}));
    EXPECT_EQ(kept->plan_edits.open_gaps, l.plan_edits.open_gaps);
    EXPECT_EQ(kept->settings, l.settings);
    EXPECT_TRUE(kept->sections.empty());

    // An earlier layout without hand edits: every count zero, no failures.
    ASSERT_TRUE(save_layout(dir / "plain.cv-layout.json", two_pieces()).ok());
    Ran plain = import(
        {"p.layout", "--keep-edits", "plain.cv-layout.json", "-o", "r.cv-layout.json"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The text "1 small gaps" directly after the first line shows that neither a "not kept" line
    // nor a failure was printed in between.
    EXPECT_EQ(plain.out.rfind(
                  "kept 0 flex pieces, 0 added and 0 deleted pieces, 0 closed and 0 open gaps, the "
                  "settings; 0 could not be applied\n1 small gaps",
                  0),
              0u)
        << plain.out;

    // An earlier layout that cannot be read ends the import before anything is written.
    Ran missing = import(
        {"p.layout", "--keep-edits", "gone.cv-layout.json", "-o", "s.cv-layout.json"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("Error: reading gone.cv-layout.json", 0), 0u) << missing.err;
    // The output must not exist, which shows that the earlier layout is read before the result is
    // saved.
    EXPECT_FALSE(fs::exists(dir / "s.cv-layout.json"));
}

TEST(ImportCommand, NamesFromThePlanCannotCommandTheTerminal) {
    TempDir dir;
    Layout l = two_pieces();
    // The escape character followed by [2J tells a terminal to clear its screen.
    l.edges[0].id = "e1\x1b[2J";
    write_plan(dir / "p.layout", l);
    Ran r = import({"p.layout"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  e1\\u001b[2J B <-> e2 A"), std::string::npos) << r.out;
}

} // namespace
} // namespace cv::program::test
