// Changing a placed helix: it is laid again where it stands now (moved
// since it was laid, joined to track since), not where it was first laid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "ops/templates.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &lib() { return tracklib::Library::global(); }

Result<EditOutcome> send(EditSession &s, const std::string &command) {
    auto v = json::parse(command);
    EXPECT_TRUE(v.ok()) << command;
    return s.apply_json(*v);
}

std::string end_json(const EdgeEnd &e) {
    return fmt::format(R"({{"edge":"{}","end":"{}"}})", e.edge, e.end == End::A ? "A" : "B");
}

// The open ends of the template's pieces, lowest first: its foot, its top.
std::vector<EdgeEnd> helix_ends(const Layout &l) {
    std::vector<EdgeEnd> out;
    for (const std::string &piece : l.templates.front().pieces)
        if (const Edge *e = edge_by_id(l, piece))
            for (End end : {End::A, End::B})
                if (auto n = end_node(l, {e->id, end}); n && open_end_at(l, *n))
                    out.push_back({e->id, end});
    std::sort(out.begin(), out.end(),
              [&](const EdgeEnd &a, const EdgeEnd &b) { return end_pose(l, a)->z < end_pose(l, b)->z; });
    return out;
}

bool is_open(const Layout &l, const EdgeEnd &e) {
    auto n = end_node(l, e);
    return n && open_end_at(l, *n).has_value();
}

// Which way the helix winds: as laid by default, with its "right" value
// off, or laid by default and then mirrored.
enum class Winding { Default, Other, Mirrored };

class HelixUpdate : public ::testing::TestWithParam<std::tuple<const char *, Winding>> {
protected:
    const char *system() const { return std::get<0>(GetParam()); }
    // A new plan of the system with a helix of two and a quarter turns laid
    // free on its board, then moved 200 mm to the right and 100 mm down
    // (and mirrored in the mirrored row).
    EditSession moved_helix() {
        Layout l;
        l.boards.push_back(Board::rectangle("Board", 3400, 1500));
        l.settings.systems = {system()};
        l.settings.scale = tracklib::scale_ratio(*lib().system(system()));
        EditSession s(lib(), std::move(l));
        const char *right = std::get<1>(GetParam()) == Winding::Other ? R"(,"right":false)" : "";
        auto laid = send(s, fmt::format(R"({{"op":"apply_template","generator":"helix","params":{{"system":"{}","turns":2.25{}}}}})",
                                        system(), right));
        EXPECT_TRUE(laid.ok()) << laid.error();
        std::string edges;
        for (const std::string &id : laid->changed)
            edges += (edges.empty() ? "" : ",") + json::to_text(json::Value(id), false);
        auto moved = send(s, fmt::format(R"({{"op":"move","edges":[{}],"dx":200,"dy":100}})", edges));
        EXPECT_TRUE(moved.ok()) << moved.error();
        if (std::get<1>(GetParam()) == Winding::Mirrored) {
            auto mirrored = send(s, fmt::format(R"({{"op":"mirror","edges":[{}],"axis_deg":90}})", edges));
            EXPECT_TRUE(mirrored.ok()) << mirrored.error();
        }
        return s;
    }
    std::string straight() const { return templates::straights(lib(), system()).front().part_no; }
    Result<EditOutcome> attach(EditSession &s, const EdgeEnd &at) {
        return send(s, fmt::format(R"({{"op":"add_piece","system":"{}","part_no":"{}","at":{}}})", system(),
                                   straight(), end_json(at)));
    }
    // The helix's values as it stands, with other turns.
    Result<EditOutcome> change(EditSession &s, double turns) {
        json::Value params = s.layout().templates.front().params;
        if (json::Value *t = params.find("turns"))
            *t = json::Value(turns);
        return send(s, fmt::format(R"({{"op":"update_template","id":"tpl1","params":{}}})",
                                   json::to_text(params, false)));
    }
};

// The middle of the template's nodes, mm: where the helix stands.
Vec2 helix_middle(const Layout &l) { return cv::test::middle_of(l, l.templates.front().pieces); }

// Joined at its foot by a straight after the move: the changed helix starts
// at the straight's end, joined to it, where it stood.
TEST_P(HelixUpdate, AMovedHelixJoinedAtItsFootStaysJoinedThere) {
    EditSession s = moved_helix();
    const std::vector<EdgeEnd> ends = helix_ends(s.layout());
    ASSERT_EQ(ends.size(), 2u);
    const EndPose foot = *end_pose(s.layout(), ends[0]);
    auto joined = attach(s, ends[0]);
    ASSERT_TRUE(joined.ok()) << joined.error();
    const std::string straight_id = joined->changed.front();
    const Vec2 stood = helix_middle(s.layout());
    auto changed = change(s, 1.75);
    ASSERT_TRUE(changed.ok()) << changed.error();
    const Layout &l = s.layout();
    const Vec2 stands = helix_middle(l);
    EXPECT_LT(std::hypot(stands.x - stood.x, stands.y - stood.y), 5.0)
        << "stood around " << stood.x << ", " << stood.y << "; now around " << stands.x << ", " << stands.y;
    const std::vector<EdgeEnd> now = helix_ends(l);
    ASSERT_EQ(now.size(), 1u) << "the foot is joined, only the top is open";
    for (End e : {End::A, End::B}) {
        const EdgeEnd end{straight_id, e};
        const EndPose p = *end_pose(l, end);
        if (std::hypot(p.x - foot.x, p.y - foot.y) < 0.5) {
            EXPECT_FALSE(is_open(l, end)) << "the straight's end at the foot is left open";
        }
    }
    for (const EditWarning &w : changed->warnings)
        EXPECT_NE(w.key, "warn-template-joint-open") << w.text;
}

// Flex laid from its foot after the move, as the flex tool lays it from an
// open end: the changed helix starts at the flex's end, joined to it.
TEST_P(HelixUpdate, AMovedHelixWithFlexFromItsFootStaysJoinedToIt) {
    EditSession s = moved_helix();
    const std::vector<EdgeEnd> ends = helix_ends(s.layout());
    ASSERT_EQ(ends.size(), 2u);
    const EndPose foot = *end_pose(s.layout(), ends[0]);
    const double h = foot.heading * 3.14159265358979323846 / 180;
    auto flex = send(s, fmt::format(R"({{"op":"add_flex","id":"","from":{},"free_end":{{"x":{},"y":{},"heading":{}}}}})",
                                    end_json(ends[0]), foot.x + 300 * std::cos(h), foot.y + 300 * std::sin(h),
                                    foot.heading));
    ASSERT_TRUE(flex.ok()) << flex.error();
    auto changed = change(s, 1.75);
    ASSERT_TRUE(changed.ok()) << changed.error();
    const Layout &l = s.layout();
    EXPECT_EQ(helix_ends(l).size(), 1u) << "the foot is joined to the flex, only the top is open";
    bool at_foot = false;
    for (const std::string &n : open_end_nodes(l))
        if (const Node *node = node_by_id(l, n))
            at_foot = at_foot || std::hypot(node->pos.x - foot.x, node->pos.y - foot.y) < 0.5;
    EXPECT_FALSE(at_foot) << "an end is left open at the foot";
    for (const EditWarning &w : changed->warnings)
        EXPECT_NE(w.key, "warn-template-joint-open") << w.text;
}

// Joined at its top by a straight after the move: changed where its top
// stays (the same turns), it keeps the joint; changed so that its top lies
// elsewhere, it keeps its foot where it was moved to, and the answer names
// the straight's end it leaves open.
TEST_P(HelixUpdate, AMovedHelixKeepsItsFootAndNamesTheJointAtItsTopItCannotKeep) {
    EditSession s = moved_helix();
    const std::vector<EdgeEnd> ends = helix_ends(s.layout());
    ASSERT_EQ(ends.size(), 2u);
    const EndPose foot = *end_pose(s.layout(), ends[0]);
    auto joined = attach(s, ends[1]);
    ASSERT_TRUE(joined.ok()) << joined.error();
    const std::string straight_id = joined->changed.front();
    auto same = change(s, 2.25);
    ASSERT_TRUE(same.ok()) << same.error();
    EXPECT_EQ(helix_ends(s.layout()).size(), 1u) << "the top still meets the straight and is joined to it";
    for (const EditWarning &w : same->warnings)
        EXPECT_NE(w.key, "warn-template-joint-open") << w.text;
    auto changed = change(s, 1.75);
    ASSERT_TRUE(changed.ok()) << changed.error();
    const std::vector<EdgeEnd> now = helix_ends(s.layout());
    ASSERT_EQ(now.size(), 2u);
    const EndPose p = *end_pose(s.layout(), now[0]);
    EXPECT_NEAR(p.x, foot.x, 0.01);
    EXPECT_NEAR(p.y, foot.y, 0.01);
    EXPECT_NEAR(std::remainder(p.heading - foot.heading, 360.0), 0, 0.01);
    const auto open = std::find_if(changed->warnings.begin(), changed->warnings.end(),
                                   [](const EditWarning &w) { return w.key == "warn-template-joint-open"; });
    ASSERT_NE(open, changed->warnings.end());
    EXPECT_NE(open->text.find(straight_id + "."), std::string::npos) << open->text;
}

// Raised 50 mm after it was laid, nothing joined to it: changed, it starts
// where its foot stood, at that height.
TEST_P(HelixUpdate, ARaisedHelixKeepsItsHeight) {
    EditSession s = moved_helix();
    std::string edges;
    for (const std::string &id : s.layout().templates.front().pieces)
        edges += (edges.empty() ? "" : ",") + json::to_text(json::Value(id), false);
    auto raised = send(s, fmt::format(R"({{"op":"move","edges":[{}],"dx":0,"dy":0,"dz":50}})", edges));
    ASSERT_TRUE(raised.ok()) << raised.error();
    const EndPose foot = *end_pose(s.layout(), helix_ends(s.layout())[0]);
    ASSERT_NEAR(foot.z, 50, 1e-6);
    auto changed = change(s, 1.75);
    ASSERT_TRUE(changed.ok()) << changed.error();
    const EndPose now = *end_pose(s.layout(), helix_ends(s.layout())[0]);
    EXPECT_NEAR(now.x, foot.x, 0.01);
    EXPECT_NEAR(now.y, foot.y, 0.01);
    EXPECT_NEAR(now.z, 50, 0.01);
}

INSTANTIATE_TEST_SUITE_P(SystemsAndWindings, HelixUpdate,
                         ::testing::Combine(::testing::Values("Maerklin H0 C", "Kato Unitrack N",
                                                              "Tillig TT Modellgleis", "Rokuhan Z"),
                                            ::testing::Values(Winding::Default, Winding::Other, Winding::Mirrored)),
                         [](const auto &info) {
                             std::string out;
                             for (const char *c = std::get<0>(info.param); *c; ++c)
                                 out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             const Winding w = std::get<1>(info.param);
                             return out + (w == Winding::Default ? "" : w == Winding::Other ? "_OtherWay" : "_Mirrored");
                         });

} // namespace
} // namespace cv::edit
