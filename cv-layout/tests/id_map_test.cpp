#include "cv/layout/id_map.hpp"

#include <optional>
#include <string>
#include <vector>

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

// Renumbered in place, with keys taken out of the middle of probe runs:
// every kept key is found at its new position, no dropped one is found,
// and the map equals one filled anew with the kept keys.
TEST(IdMap, RenumberedAsAListThatLostRecords) {
    const std::size_t n = 3000;
    for (std::size_t every : {1u, 2u, 7u, 500u, 3001u}) {
        SCOPED_TRACE(every);
        IdMap m;
        for (std::size_t i = 0; i < n; ++i)
            m.insert_or_assign("e" + std::to_string(i), i);
        std::vector<std::size_t> to(n, IdMap::gone);
        IdMap fresh;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (i % every != 0) {
                fresh.insert_or_assign("e" + std::to_string(i), kept);
                to[i] = kept++;
            }
        m.renumber(to);
        EXPECT_EQ(m.size(), kept);
        EXPECT_EQ(m, fresh);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(m.find("e" + std::to_string(i)),
                      to[i] == IdMap::gone ? std::nullopt : std::optional(to[i]))
                << i;
        m.insert_or_assign("new", kept); // still grows and finds after the drops
        EXPECT_EQ(m.find("new"), kept);
    }
}

} // namespace
} // namespace cv
