/*
 * Checks the list of end plate profiles, built-in and from the user's folder, and the search for
 * open plates that have no profile yet. User files are written to a temporary folder and merged
 * over the built-in list by name. Values given once for a whole file serve as defaults for its
 * profiles. The search for plates is tested with and without a board in the module, since the
 * board supplies the height.
 */
#include "cv/edit/plate_profiles.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/testing/temp_config.hpp"

namespace cv::edit::modules {
namespace {

std::vector<std::string> names(const std::vector<PlateProfile> &list) {
    std::vector<std::string> out;
    for (const PlateProfile &p : list)
        out.push_back(p.name);
    return out;
}

// The order counts as well as the names, because whole lists are compared and later checks pick
// profiles by position.
const std::vector<std::string> kBuiltin{"H0-B96", "H0-B09", "H0-E96", "H0-F96", "H0-2B00", "H0-2E99"};

TEST(PlateProfiles, Builtin) {
    std::vector<PlateProfile> b = builtin_plate_profiles();
    EXPECT_EQ(names(b), kBuiltin);
    for (const PlateProfile &p : b) {
        EXPECT_EQ(p.standard, "FREMO H0");
        EXPECT_EQ(p.bed_top_mm, 104);
        EXPECT_EQ(p.rail_height_mm, 1300);
    }
    EXPECT_EQ(b[4].tracks, (std::vector<double>{-23, 23}));
    EXPECT_EQ(b[1].top[1], (std::array<double, 2>{172.3, 71.5}));
    // With no folder given, loading yields the built-in list unchanged.
    EXPECT_EQ(load_profiles(std::nullopt), b);
}

TEST(PlateProfiles, UserFiles) {
    test::TempConfig cfg;
    // H0-E96 has the name of a built-in profile and replaces it. It leaves out standard and
    // bed_top_mm, so the file's "Club" and 90 apply, while "Own" brings its own "Mine" and 77.
    cfg.write("profiles/a.cv-profiles.json", R"({"format_version":1,"standard":"Club","source":"","bed_top_mm":90,
        "profiles":[{"name":"H0-E96","width_mm":400,"tracks":[0],"rail_height_mm":1000,"symmetric":true,"note":"","top":[]},
                    {"name":"Own","standard":"Mine","bed_top_mm":77,"width_mm":1,"tracks":[],"rail_height_mm":1,"symmetric":false,"note":"","top":[]}]})");
    cfg.write("profiles/b.json", R"({"format_version":1,"standard":"x","source":"","bed_top_mm":1,"profiles":[]})");
    cfg.write("profiles/c.CV-PROFILES.JSON", "{}");
    // A file that cannot be parsed is passed over and does not cost the profiles read from the
    // first one.
    cfg.write("profiles/d.cv-profiles.json", "not json");
    std::vector<PlateProfile> list = load_profiles(cfg.dir() / "profiles");
    // The replaced H0-E96 leaves its old place and stands after the remaining built-in ones, at
    // index 5, in the order of the user's file.
    EXPECT_EQ(names(list), (std::vector<std::string>{"H0-B96", "H0-B09", "H0-F96", "H0-2B00", "H0-2E99", "H0-E96", "Own"}));
    EXPECT_EQ(list[5].standard, "Club");
    EXPECT_EQ(list[5].bed_top_mm, 90);
    EXPECT_EQ(list[6].standard, "Mine");
    EXPECT_EQ(list[6].bed_top_mm, 77);
}

TEST(PlateProfiles, AProfileMayLeaveOutItsShape) {
    // symmetric, note and top may be missing and then read as false or empty. The second text
    // lacks width_mm, which is required, so reading it fails.
    auto f = ProfileFile::from_json(R"({"format_version":1,"standard":"S","source":"","bed_top_mm":1,)"
                                    R"("profiles":[{"name":"N","width_mm":480,"tracks":[0],"rail_height_mm":1300}]})");
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_FALSE(f->profiles[0].symmetric);
    EXPECT_TRUE(f->profiles[0].note.empty());
    EXPECT_TRUE(f->profiles[0].top.empty());
    EXPECT_FALSE(ProfileFile::from_json(R"({"format_version":1,"standard":"S","source":"","bed_top_mm":1,)"
                                        R"("profiles":[{"name":"N","tracks":[0],"rail_height_mm":1300}]})")
                     .ok());
}

TEST(PlateProfiles, UnprofiledOpenPlates) {
    Layout l;
    Module m;
    m.id = "m1";
    m.standard = "FREMO H0";
    // Three plates in the same place differ only in what rules them out: "known" has a profile,
    // "joint" is marked as a joint. Just "west" is left to report.
    EndPlate open;
    open.name = "west";
    open.a = {0, 0};
    open.b = {0, 500};
    EndPlate known = open;
    known.name = "known";
    known.profile = "H0-B96";
    EndPlate joint = open;
    joint.name = "joint";
    joint.joint = true;
    m.plates = {open, known, joint};
    l.modules.push_back(m);
    std::vector<UnprofiledPlate> list = unprofiled_open_plates(l);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].plate_name, "west");
    // With no board in the module the height falls back to 0.
    EXPECT_EQ(list[0].board_z_mm, 0);
    EXPECT_EQ(list[0].facing_deg, 180) << "the left normal of a plate running up the y axis";

    Board b;
    // The board is tied to the plate's module by id, and its height of 900 is then taken over.
    b.module = "m1";
    b.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    b.z_mm = 900;
    l.boards.push_back(b);
    list = unprofiled_open_plates(l);
    EXPECT_EQ(list[0].board_z_mm, 900);
    // The board fills x from 0 to 1000 and the plate is its edge at x = 0, so away from the board
    // is 180°, the same as the left normal gave before.
    EXPECT_EQ(list[0].facing_deg, 180) << "pointing away from the board";
    EXPECT_TRUE(unprofiled_open_plates(Layout{}).empty());
    // The short name finds H0-B96 without its prefix, but the name of a standard does not find a
    // profile.
    EXPECT_NE(profile_by_name("B96"), nullptr);
    EXPECT_EQ(profile_by_name("FREMO H0"), nullptr);
}

} // namespace
} // namespace cv::edit::modules
