#include "cv/layout/id_map.hpp"

#include <string>

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(IdMap, InsertFindReplaceAndGrow) {
    IdMap m;
    EXPECT_EQ(m.find("a"), std::nullopt);
    for (std::size_t i = 0; i < 5000; ++i)
        m.insert_or_assign("id" + std::to_string(i), i);
    EXPECT_EQ(m.size(), 5000u);
    for (std::size_t i = 0; i < 5000; i += 7)
        EXPECT_EQ(m.find("id" + std::to_string(i)), i);
    EXPECT_EQ(m.find("id5000"), std::nullopt);
    EXPECT_EQ(m.find(""), std::nullopt);
    m.insert_or_assign("id3", 99); // a later duplicate replaces
    EXPECT_EQ(m.find("id3"), 99u);
    EXPECT_EQ(m.size(), 5000u);
    m.insert_or_assign("", 1);
    EXPECT_EQ(m.find(""), 1u);

    IdMap r;
    r.reserve(3);
    r.insert_or_assign("x", 1);
    IdMap s;
    s.insert_or_assign("x", 1);
    EXPECT_EQ(r, s);
    s.insert_or_assign("x", 2);
    EXPECT_FALSE(r == s);
}

} // namespace
} // namespace cv
