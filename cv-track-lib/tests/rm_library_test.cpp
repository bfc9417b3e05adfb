// RailModeller library files: the container, the record fields, numbers in
// each stored form, texts through the key and their encodings, and the
// refusals of broken and hostile files.

#include <gtest/gtest.h>

#include <string>

#include "cv/testing/rm_writer.hpp"
#include "cv/tracklib/rm_library.hpp"

using namespace cv::tracklib::rmlib;
using namespace cv::tracklib::rmlib::test;

namespace {

// "RSet", a header, and the first marker at offset 8.
std::string head() {
    // The length is given because the literal contains zero bytes; built from a plain C string it
    // would end after "RSet". The 16 bytes put the first entry at offset 16.
    return std::string("RSet\0\0\0\0RCig\0\0\0\0", 16);
}

// An entry as stored under mask 0 (the first tag must then be 207).
std::string raw_entry(std::uint16_t tag, std::string_view payload) {
    // An entry has a four-byte head, tag and length as big-endian 16-bit numbers, followed by the
    // payload. The payload must stay below 65536 bytes or its length is cut off.
    return be16(tag) + be16(static_cast<std::uint16_t>(payload.size())) + std::string(payload);
}

} // namespace

TEST(RmLibrary, RefusesBrokenContainers) {
    const std::string number = raw_entry(207, scrambled("1", 207, kTestKey));
    struct Case {
        std::string bytes;
        std::string error;
    };
    // The number entry takes 5 bytes, two for the tag, two for the length and one of text, so the
    // next entry starts at 16 + 5 = 21. There, tag 301 (0x012d) announces 9 bytes while 8 follow,
    // and the case before it has 3 of the 4 head bytes.
    const Case cases[] = {
        {"RSetRCi", "missing RSet magic"},
        {"RSeT\0\0\0\0RCig\0\0\0\0" + number, "missing RSet magic"},
        {std::string("RSet\0\0\0\0\0\0\0\0\0\0", 14), "library has no records"},
        {std::string("RSet\0\0\0\0RCig\0\0\0\0\0", 17), "truncated first record"},
        {head() + number + std::string("\x01\x2c\0", 3), "truncated entry at 21"},
        {head() + number + be16(301) + be16(9) + "12345678", "entry 0x012d at 21 overruns file"},
        // A length field of 65535 in a file of a few bytes.
        {head() + be16(207) + be16(0xFFFF) + "x", "entry 0x00cf at 16 overruns file"},
    };
    for (const Case &c : cases) {
        auto r = read_library(c.bytes, kTestKey);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(RmLibrary, TextsNeedTheKey) {
    PartRecord turnout;
    turnout.number = "24611";
    turnout.description = "Left turnout";
    const std::string file = library_file({turnout});
    // Called without a key, the reader refuses the whole file instead of returning unreadable
    // text. The error names the tag of the number, the first text stored.
    auto refused = read_library(file);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "library texts are scrambled with a key this build does not know (tag 207)");

    // All three ways of combining the key with the text must reverse exactly, including for the
    // multi-byte characters of the description. The blanks around the number show that the reader
    // does not trim it.
    for (KeyCombine combine : {KeyCombine::Xor, KeyCombine::Add, KeyCombine::Subtract}) {
        const TextKey key{0xC3, 0x29, combine};
        LibraryWriter w(0x0F0F, key);
        PartRecord p;
        p.number = " 24611 ";
        p.description = "Weiche links – 24,3°";
        w.part(p);
        auto r = read_library(w.bytes(), key);
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ((*r)[0].number, " 24611 ");
        EXPECT_EQ((*r)[0].properties.front().second, "Weiche links – 24,3°");
        // Read with another key the same bytes are other text.
        auto wrong = read_library(w.bytes(), TextKey{0xC4, 0x29, combine});
        // A wrong key is not noticed: reading succeeds and only the text differs.
        ASSERT_TRUE(wrong.ok());
        EXPECT_NE((*wrong)[0].number, " 24611 ");
    }
}

TEST(RmLibrary, RecordFieldsInFileOrder) {
    // The reader is given the text key but not this mask, so it has to recover it from the bytes.
    // The entry after the first marker is therefore a 207.
    LibraryWriter w(0xA55A);
    w.marker();
    w.text(207, "A1");
    w.text(209, "Maker");
    w.text(210, "Lib");
    w.text(217, "fourth");
    w.text(207, "A2"); // a later entry overwrites
    w.number(200, 1.5);
    w.number(218, -2.25);
    w.number(221, 7);
    w.text(802, "orphan"); // no pending key: ignored
    w.text(801, "first");
    w.text(801, "k#en"); // replaces the pending key
    w.text(802, "v1");
    w.text(802, "v2"); // the key is used up
    w.entry(999, "ignored");
    w.number(301, 3); // no element open yet
    // The value 6 opens no element of its own; it marks the next one as flex. The four 300 entries
    // thus give three elements, and the arc after the straight is no longer flex.
    w.number(300, 6);
    w.number(300, 1); // a straight with the flex flag
    w.number(301, 10.5);
    w.number(304, -30);
    w.flag(305, true);
    // This flag is stored as a four-byte 2 instead of a single byte, and still has to read as
    // true.
    w.entry(306, std::string("\0\0\0\2", 4));
    w.number(320, 5); // no outline point yet
    // 319 opens an outline point with its x and 320 fills in the y, giving (1, 2). The 320 before
    // it had no point to go to and is lost.
    w.number(319, 1);
    w.number(320, 2);
    w.number(322, 4);
    w.number(300, 2);
    w.number(300, 7); // kind other, raw value kept
    w.marker();       // a record without texts or elements
    w.marker();
    w.text(207, "C");
    auto r = read_library(w.bytes(), kTestKey);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 3u);
    const RmPart &p = (*r)[0];
    EXPECT_EQ(p.number, "A2");
    EXPECT_EQ(p.maker, "Maker");
    EXPECT_EQ(p.library_name, "Lib");
    EXPECT_EQ(p.fourth_text, "fourth");
    // Tag numbers are not always slots: 200 goes to slot 0 of numbers_200 but 218 to slot 3, while
    // 221 goes to slot 221 - 219 = 2 of the other array.
    EXPECT_EQ(p.numbers_200[0], 1.5);
    EXPECT_EQ(p.numbers_200[3], -2.25);
    EXPECT_EQ(p.numbers_219[2], 7);
    ASSERT_EQ(p.properties.size(), 1u);
    EXPECT_EQ(p.properties[0], (std::pair<std::string, std::string>{"k#en", "v1"}));
    ASSERT_EQ(p.elements.size(), 3u);
    const RmElement &s = p.elements[0];
    EXPECT_EQ(s.kind, ElementKind::Straight);
    EXPECT_TRUE(s.flex);
    EXPECT_EQ(s.x, 10.5);
    EXPECT_EQ(s.rotation, -30);
    EXPECT_TRUE(s.connect_a);
    EXPECT_TRUE(s.connect_b);
    ASSERT_EQ(s.outline.size(), 1u);
    EXPECT_EQ(s.outline[0], (cv::Vec2{1, 2}));
    EXPECT_EQ(s.extra, 4);
    EXPECT_EQ(p.elements[1].kind, ElementKind::Arc);
    EXPECT_FALSE(p.elements[1].flex);
    // The arc got no 322 entry, so 1 is the value an element starts with.
    EXPECT_EQ(p.elements[1].extra, 1);
    EXPECT_EQ(p.elements[2].kind, ElementKind::Other);
    EXPECT_EQ(p.elements[2].raw_kind, 7);
    // The empty record keeps its place and its ordinal, so the one after it is number 2.
    EXPECT_TRUE((*r)[1].elements.empty());
    EXPECT_EQ((*r)[1].ordinal, 1u);
    EXPECT_EQ((*r)[2].number, "C");
    EXPECT_EQ((*r)[2].ordinal, 2u);
}

TEST(RmLibrary, NumberPayloadsByLength) {
    struct Case {
        std::string payload;
        double value;
    };
    // Fewer than 4 bytes: the first one counts, unsigned, and nothing at all gives 0. From 4 bytes
    // on it is a signed big-endian integer. With 8 or more, a second integer adds ten-millionths
    // under its own sign: -3 and -5000000 give -3 - 0.5 = -3.5. Surplus bytes are ignored.
    const Case cases[] = {
        {"", 0},
        {"\xC8", 200},
        {"\xC8\x01\x02", 200},
        {be32(-5), -5},
        {be32(70000) + "xyz", 70000},
        {be32(12) + be32(3456789), 12.3456789},
        {be32(-3) + be32(-5000000) + "tail", -3.5},
    };
    for (const Case &c : cases) {
        // The length under test belongs to an element, so a 300 entry must open a straight before
        // the 311 can be stored.
        std::string file = head() + raw_entry(207, scrambled("n", 207, kTestKey)) +
                           raw_entry(300, "\1") + raw_entry(311, c.payload);
        auto r = read_library(file, kTestKey);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_DOUBLE_EQ((*r)[0].elements.at(0).length, c.value) << c.payload.size() << " bytes";
    }
}

TEST(RmLibrary, TextEncodings) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A byte order mark decides first; behind a UTF-8 mark a bad byte becomes U+FFFD. Without a
    // mark, valid UTF-8 is taken as such and anything else as Mac OS Roman. A zero character ends
    // the text, also in UTF-16, where the B is cut off. Some literals are split because a hex
    // escape would swallow a following "a" or "A" as another digit.
    const Case cases[] = {
        {"24611", "24611"},
        {std::string("2461\0junk", 9), "2461"},
        {"M\x8arklin \xA5", "Märklin •"}, // Mac OS Roman
        {"\xC3\xA4", "ä"},
        {"\xEF\xBB\xBF"
         "Gleis",
         "Gleis"},
        {"\xEF\xBB\xBF"
         "a\xFF",
         "a\xEF\xBF\xBD"},
        {std::string("\xFF\xFE"
                     "A\0\xE4\0\0\0B\0",
                     10),
         "Aä"},
        {std::string("\xFE\xFF\0A\0\xE4", 6), "Aä"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_from_bytes(c.bytes), c.text) << c.text;
}
