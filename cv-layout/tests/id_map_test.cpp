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

// Erasing keeps every other key reachable however the probe runs wrap
// around the table; shifting moves only the positions at or past its start.
TEST(IdMap, EraseAndShiftKeepTheOtherKeys) {
    IdMap m;
    for (std::size_t i = 0; i < 3000; ++i)
        m.insert_or_assign("id" + std::to_string(i), i);
    for (std::size_t i = 0; i < 3000; i += 3)
        EXPECT_TRUE(m.erase("id" + std::to_string(i)));
    EXPECT_FALSE(m.erase("id0"));
    EXPECT_FALSE(m.erase("none"));
    EXPECT_EQ(m.size(), 2000u);
    m.shift_from(1500, -1);
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::string id = "id" + std::to_string(i);
        if (i % 3 == 0)
            EXPECT_EQ(m.find(id), std::nullopt) << id;
        else
            EXPECT_EQ(m.find(id), i < 1500 ? i : i - 1) << id;
    }
    // Erased keys come back as any other.
    for (std::size_t i = 0; i < 3000; i += 3)
        m.insert_or_assign("id" + std::to_string(i), 7);
    EXPECT_EQ(m.size(), 3000u);
    EXPECT_EQ(m.find("id2997"), 7u);
    EXPECT_EQ(m.find("id2998"), 2997u);
    IdMap empty;
    EXPECT_FALSE(empty.erase("x"));
}

// A map kept across many edits, each erasing a few ids and adding others,
// packs its key buffer again as the erased bytes grow: every key stays
// found at its place through the packs.
TEST(IdMap, ErasesAndInsertsOverManyEditsKeepEveryKey) {
    IdMap m;
    const auto id = [](std::size_t i) { return "piece-" + std::to_string(i); };
    for (std::size_t i = 0; i < 500; ++i)
        m.insert_or_assign(id(i), i);
    // Each round takes out the oldest id and puts in a new one: 20,000
    // rounds erase far more bytes than the buffer's live keys hold.
    for (std::size_t r = 0; r < 20000; ++r) {
        ASSERT_TRUE(m.erase(id(r)));
        m.insert_or_assign(id(r + 500), r + 500);
    }
    EXPECT_EQ(m.size(), 500u);
    for (std::size_t i = 19900; i < 20500; ++i)
        EXPECT_EQ(m.find(id(i)), i < 20000 ? std::nullopt : std::optional<std::size_t>(i)) << id(i);
}

} // namespace
} // namespace cv
