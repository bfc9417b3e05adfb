// The repair of a node id that many nodes share: the nearest node to each
// edge end, the lower number on equal distances, as for a few nodes.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;

TEST(DuplicateNodeIds, ManyNodesWithOneIdGoToTheNearest) {
    Layout l;
    for (int k = 0; k < 40; ++k)
        l.nodes.push_back(node("J", 10.0 * k, 0));
    l.nodes[0].pos.x = std::numeric_limits<double>::quiet_NaN(); // never the nearest
    l.nodes.push_back(node("K", 5000, 0));
    for (double x : {3.0, 75.0, 203.0, 1000.0})
        l.edges.push_back(straight("e" + std::to_string(static_cast<int>(x)), "K", "J",
                                   {5000, 0}, {x, 0}));

    EXPECT_EQ(fix_duplicate_node_ids(l), 39u);
    std::vector<std::string> ids;
    for (const Node &n : l.nodes)
        ids.push_back(n.id);
    // 75 lies halfway between nodes 7 and 8: the lower number wins.
    EXPECT_EQ(ids, (std::vector<std::string>{"J", "J#7", "J#20", "J#39", "K"}));
    EXPECT_EQ(l.nodes[0].pos.x, 10);
    std::vector<std::string> ends;
    for (const Edge &e : l.edges)
        ends.push_back(e.b);
    EXPECT_EQ(ends, (std::vector<std::string>{"J", "J#7", "J#20", "J#39"}));
}

TEST(DuplicateNodeIds, EndAtAPointThatIsNotFiniteTakesTheFirstNode) {
    Layout l;
    for (int k = 0; k < 40; ++k)
        l.nodes.push_back(node("J", 10.0 * k, 0));
    l.nodes.push_back(node("K", 5000, 0));
    double inf = std::numeric_limits<double>::infinity();
    l.edges.push_back(straight("e", "K", "J", {5000, 0}, {inf, 0}));
    EXPECT_EQ(fix_duplicate_node_ids(l), 39u);
    ASSERT_EQ(l.nodes.size(), 2u);
    EXPECT_EQ(l.nodes[0].pos.x, 0);
    EXPECT_EQ(l.edges[0].b, "J");
}

} // namespace
} // namespace cv
