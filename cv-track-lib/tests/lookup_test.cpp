// Lookups by part number, system name and importer code, and the values
// found along `based_on` chains.

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/tracklib/library.hpp"

using namespace cv::tracklib;

namespace {

PartEntry part(std::string no, double len = 100) {
    return cv::test::part(std::move(no), "", len);
}

SystemFile sys(std::string id, std::string name, std::vector<PartEntry> parts,
               std::optional<std::string> based_on = std::nullopt) {
    SystemFile f;
    f.format_version = 1;
    f.id = std::move(id);
    f.system = std::move(name);
    f.parts = std::move(parts);
    f.based_on = std::move(based_on);
    return f;
}

// Nine systems c0 … c8, each based on the next, each with its own part.
Library chain_library() {
    std::vector<SystemFile> files;
    for (int i = 0; i < 9; ++i) {
        std::optional<std::string> base;
        if (i < 8)
            base = "c" + std::to_string(i + 1);
        files.push_back(sys("c" + std::to_string(i), "Chain " + std::to_string(i),
                            {part("p" + std::to_string(i))}, base));
    }
    // The height sits on c3 and the joint play on c2 alone, so the answer depends on where a walk
    // starts: Chain 0 reaches both, Chain 3 has passed the joint play, and Chain 4 has passed
    // both.
    files[3].height_mm = 5.5;
    files[2].joint_play = JointPlay{0.5, 0.1};
    PartEntry own = part("own");
    own.joint_play = JointPlay{0.2, 0.05};
    files[0].parts.push_back(own);
    return std::move(Library::resolve(std::move(files)).value());
}

// 22200 is in two systems, which makes it ambiguous without a system name. twin repeats the system
// name of the first entry under another id, so that name has two owners.
Library maker_library() {
    PartEntry aliased = part("6111 (E)");
    aliased.aliases = {"6111"};
    auto c = sys("maerklin-h0-c", "Maerklin H0 C", {part("24188"), aliased, part("22200")});
    c.known_as["anyrail"] = {"MC"};
    c.height_mm = 11.0;
    auto r = sys("roco-n", "Roco N", {part("22200")});
    auto twin = sys("twin", "Maerklin H0 C", {part("only-twin")});
    return std::move(Library::resolve({c, r, twin}).value());
}

} // namespace

TEST(TrackLibLookup, FindPartTrimsAndPrefersNamedSystem) {
    Library lib = maker_library();
    auto r = lib.find_part(" Maerklin H0 C\t", "24188 ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry->part_no, "24188");
    EXPECT_EQ(r->system->id, "maerklin-h0-c");

    EXPECT_TRUE(lib.find_part("Roco N", "22200"));
    EXPECT_FALSE(lib.find_part(std::nullopt, "22200")); // in two systems
    EXPECT_FALSE(lib.find_part("  ", "22200"));
    EXPECT_TRUE(lib.find_part(std::nullopt, "24188"));
    // Only the first system of a name is searched.
    EXPECT_FALSE(lib.find_part("Maerklin H0 C", "only-twin"));

    // The entry comes back under its own part number, not under the alias that was asked for.
    auto alias = lib.find_part("Maerklin H0 C", "6111");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->entry->part_no, "6111 (E)");
    // An unknown system name does not widen the search to all systems, although 24188 is found
    // when no name is given.
    EXPECT_FALSE(lib.find_part("Unknown", "24188"));
}

TEST(TrackLibLookup, SystemNamesAndCodes) {
    Library lib = maker_library();
    EXPECT_TRUE(lib.system("Roco N"));
    EXPECT_FALSE(lib.system("Roco N ")); // exact, unlike find_part
    EXPECT_EQ(lib.system_known_as("anyrail", " MC ")->id, "maerklin-h0-c");
    // Roco N has no wintrack code, so its plain system name serves as one. Codes stay separate per
    // importer: MC is listed for anyrail and is not found for wintrack.
    EXPECT_EQ(lib.system_known_as("wintrack", "Roco N")->id, "roco-n");
    EXPECT_FALSE(lib.system_known_as("wintrack", "MC"));
}

TEST(TrackLibLookup, BasedOnChainIsBoundedToEight) {
    Library lib = chain_library();
    // The walk counts the system it starts from: c0 to c7 are eight systems, so p8 in c8 is out of
    // reach from Chain 0 and within reach from Chain 1.
    EXPECT_TRUE(lib.find_part("Chain 0", "p1"));
    EXPECT_TRUE(lib.find_part("Chain 0", "p7"));
    EXPECT_FALSE(lib.find_part("Chain 0", "p8")); // the ninth system
    EXPECT_TRUE(lib.find_part("Chain 1", "p8"));
    EXPECT_EQ(lib.find_part("Chain 0", "p7")->system->id, "c7");
}

TEST(TrackLibLookup, HeightAndJointPlayAlongChain) {
    Library lib = chain_library();
    EXPECT_EQ(lib.height_mm("Chain 0"), 5.5);
    EXPECT_EQ(lib.height_mm(" Chain 0 "), 5.5); // trimmed as find_part trims
    // No system from c4 to c8 has a height, which gives the default 11.0, as does an unknown name.
    EXPECT_EQ(lib.height_mm("Chain 4"), 11.0);
    EXPECT_EQ(lib.height_mm("nothing"), 11.0);

    // A part's own joint play comes first, then the one found along the chain, then a default
    // JointPlay. An unknown part still gets the value of its system's chain.
    EXPECT_EQ(lib.joint_play("Chain 0", "own"), (JointPlay{0.2, 0.05}));
    EXPECT_EQ(lib.joint_play("Chain 0", "p0"), (JointPlay{0.5, 0.1}));
    EXPECT_EQ(lib.joint_play("Chain 0 ", "unknown"), (JointPlay{0.5, 0.1}));
    EXPECT_EQ(lib.joint_play("Chain 3", "p3"), JointPlay{});
    EXPECT_EQ(lib.joint_play("nothing", "p0"), JointPlay{});
}

TEST(TrackLibLookup, TrimKey) {
    EXPECT_EQ(trim_key("\u00A0 x y\u3000\n"), "x y");
    EXPECT_EQ(trim_key("\u2003"), "");
    EXPECT_EQ(trim_key("\xFF a"), "\xFF a"); // a broken byte is not white space
}
