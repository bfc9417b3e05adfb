#include "cv/edit/add_piece.hpp"

#include <gtest/gtest.h>

#include "drc_fixtures.hpp"

namespace cv::edit {
namespace {

TEST(PieceIds, OnlyCanonicalNumbers) {
    EXPECT_EQ(*add_piece::piece_number("p7"), 7u);
    EXPECT_EQ(*add_piece::piece_number("p0"), 0u);
    std::string largest =
        "p" + std::to_string(std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase);
    EXPECT_TRUE(add_piece::piece_number(largest).ok());
    std::string over =
        "p" + std::to_string(std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase + 1);
    for (std::string bad :
         {"p", "p+", "q3", "p07", "p+7", "p-1", "p 1", "P1", "p1x", over.c_str()}) {
        auto r = add_piece::piece_number(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), "added piece id must be p<n>");
    }
}

TEST(PieceIds, NextPieceId) {
    Layout l;
    EXPECT_EQ(next_piece_id(l), "p1");
    l.nodes.push_back({"p1:n0", {}});
    EXPECT_EQ(next_piece_id(l), "p2");
    test::add_straight(l, "p2.straight", "x", "y", {0, 0}, {1, 0});
    test::add_straight(l, "p3", "u", "v", {0, 0}, {1, 0});
    AddedPiece a;
    a.id = "p4";
    l.plan_edits.added.push_back(a);
    // Near misses take nothing.
    l.nodes.push_back({"p5", {}});
    test::add_straight(l, "p55.a", "p51", "p5x:n0", {0, 0}, {1, 0});
    EXPECT_EQ(next_piece_id(l), "p5");
}

TEST(FreeIds, SmallestUnusedNumber) {
    struct Rec {
        std::string id;
    };
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{}), "tpl1");
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{{"tpl1"}, {"tpl3"}}), "tpl2");
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{{"tpl01"}}), "tpl1");
}

} // namespace
} // namespace cv::edit
