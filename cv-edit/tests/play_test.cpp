/*
 * Measures how far two pieces meeting at a node lie apart and how much they are turned, and
 * compares this with the play their parts allow. A small library supplies play from the system or
 * from the part, and pair() builds one joint with a chosen gap and turn. The tests cover when an
 * issue is raised and with what text, which nodes count as joints, and that the check runs among
 * those of the extensions.
 */
#include "checks/play.hpp"

#include <gtest/gtest.h>

#include "cv/edit/extensions.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

// "Play": 2200 with the system's play of 0.6 mm, 2300 with its own 0.5 mm
// and 0°, 2400 with 0.01 mm.
const tracklib::Library &play_library() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A failure throws, as a function returning a value cannot use ASSERT.
    static const tracklib::Library lib = [] {
        tracklib::PartEntry p23 = test::part("2300");
        p23.joint_play = tracklib::JointPlay{0.5, 0};
        tracklib::PartEntry p24 = test::part("2400");
        p24.joint_play = tracklib::JointPlay{0.01, 0.01};
        tracklib::SystemFile f = test::system_file("play", "Play", {test::part("2200"), p23, p24});
        // This is the play for parts without their own, here 2200. The two set above take
        // precedence over it.
        f.joint_play = tracklib::JointPlay{0.6, 1};
        auto r = tracklib::Library::resolve({f});
        if (!r.ok())
            throw std::runtime_error(r.error().text());
        return std::move(*r);
    }();
    return lib;
}

// Two 100 mm straights meeting at node "j": the first ends at (0, 0), the
// second starts `gap` further along x, turned by `turn_deg`.
Layout pair(const std::string &part, double gap, double turn_deg = 0) {
    Layout l;
    Edge &a = test::add_straight(l, "e1", "n1", "j", {-100, 0}, {0, 0});
    // Set before e2 is pushed, since push_back may move the edges and leave the reference
    // dangling.
    a.source = {1, part, std::nullopt, ""};
    Edge b;
    b.id = "e2";
    b.a = "j";
    b.b = "n2";
    // Only the geometry is shifted and turned. Both edges still name the one node "j" at (0, 0),
    // so the gap exists between the drawn ends and not between nodes.
    b.geometry = Straight{{gap, 0}, Vec2{gap, 0} + dir(turn_deg) * 100};
    b.length_mm = 100;
    b.source = {2, part, std::nullopt, ""};
    l.edges.push_back(b);
    test::add_node(l, "n2", 100, 0);
    return l;
}

TEST(JointPlay, SharesOfThePlay) {
    struct Case {
        std::string part;
        double gap, turn;
        std::string key; // empty: no issue
    } cases[] = {
        {"2200", 0.3, 0, ""},
        {"2200", 0.31, 0, "issue-joint-play"},
        {"2200", 0.6, 0, "issue-joint-play"},
        {"2200", 0.61, 0, "issue-joint-beyond"},
        {"2300", 0, 0.5, "issue-joint-beyond"},
        {"2400", 0.04, 0.01, ""},
        {"flex", 30, 20, ""},
    };
    // For 2200, 0.3 mm is half of the 0.6 mm and passes, 0.31 mm is reported, 0.6 mm is still
    // within the play and 0.61 mm is beyond. 2300 allows no turn, so 0.5° is too much. The 0.04 mm
    // on 2400 passes although its play is 0.01 mm. Flexible track on both sides has no play to
    // compare with.
    for (const Case &c : cases) {
        std::vector<Issue> got =
            play::joint_play_check(pair(c.part, c.gap, c.turn), play_library());
        if (c.key.empty()) {
            EXPECT_TRUE(got.empty()) << c.part << " " << c.gap;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.part << " " << c.gap;
        EXPECT_EQ(got[0].key, c.key);
        EXPECT_EQ(got[0].check, "joints");
        EXPECT_EQ(got[0].object, "j");
    }

    Issue i = play::joint_play_check(pair("2200", 0.31), play_library()).at(0);
    EXPECT_EQ(i.message, "joint uses most of its play: 0.3 of 0.6 mm, 0.00 of 1.00°");
    // The arguments keep the measured 0.31 and carry the number of decimals separately; only the
    // message shows 0.3.
    EXPECT_EQ(i.args, (IssueArgs{{"mm", IssueNum{0.31, 1}},
                                 {"play", IssueNum{0.6, 1}},
                                 {"deg", IssueNum{0, 2}},
                                 {"playdeg", IssueNum{1, 2}}}));
    EXPECT_EQ(i.at, (Vec3{0, 0, 0}));
    i = play::joint_play_check(pair("2300", 0, 0.5), play_library()).at(0);
    EXPECT_EQ(i.message, "joint beyond its play: 0.0 of 0.5 mm, 0.50 of 0.00°");
}

TEST(JointPlay, WhichNodesAreJoints) {
    Layout l = pair("2200", 0.4);
    // A third piece at "j": no joint there.
    Edge &c = test::add_straight(l, "e3", "j", "n3", {0, 0}, {0, 100});
    c.source = {3, "2200", std::nullopt, ""};
    EXPECT_TRUE(play::joints(l, play_library()).empty());
    // All edges at a node of one piece: no joint either.
    l.edges[2].source.index = 2;
    // e3 now has e2's index, so two pieces meet at "j" again: e1 and the piece made of e2 and e3,
    // for which e2's end is given.
    std::vector<play::Joint> j = play::joints(l, play_library());
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].first, (EdgeEnd{"e1", End::B}));
    EXPECT_EQ(j[0].second, (EdgeEnd{"e2", End::A}));
    l.edges[0].source.index = 2;
    EXPECT_TRUE(play::joints(l, play_library()).empty());

    // One flex side takes the other's play; issues come by node id.
    Layout m = pair("2200", 0.5);
    m.edges[0].source.part_no = std::string(kFlexPartNo);
    Edge &d = test::add_straight(m, "e4", "a", "b", {0, 50}, {100, 50});
    d.source = {4, "2200", std::nullopt, ""};
    // This edge starts at x = 100.5 where e4 ends at 100, a gap of 0.5 mm at "b". That joint was
    // added after the one at "j" but must be reported first.
    Edge &e = test::add_straight(m, "e5", "b", "c", {100.5, 50}, {200, 50});
    e.source = {5, "2200", std::nullopt, ""};
    std::vector<Issue> issues = play::joint_play_check(m, play_library());
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].object, "b");
    EXPECT_EQ(issues[1].object, "j");
    // The second argument is the play. It is 0.6 mm from the 2200 side, as the flexible side has
    // none of its own.
    EXPECT_EQ(std::get<IssueNum>(issues[1].args[1].second).value, 0.6);
}

TEST(JointPlay, RunsAsTheJointsCheck) {
    Extensions x = Extensions::make();
    std::vector<Issue> all = x.run_checks(pair("2200", 0.61), play_library());
    // Other checks may also report on this layout, so the test looks for the key among the issues
    // and does not count them.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const Issue &i) { return i.key == "issue-joint-beyond"; }));
}

} // namespace
} // namespace cv::edit
