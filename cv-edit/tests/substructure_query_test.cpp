/*
 * Runs the "substructure" query through an EditSession and checks its JSON answer: piece counts,
 * rounded totals, the cut list and the template files it writes. Each test builds a small layout
 * in memory, hands it to a session and reads the members of the answer through at(). The path
 * given to the session decides the folder the files go to, so a session built without one can
 * answer with numbers but not write templates.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "cv/base/read_file.hpp"
#include "cv/edit/session.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

json::Value args(std::vector<json::Member> m) {
    return json::Value(json::make_object(std::move(m)));
}

// Records a failure for a missing key but still returns a null value, so nested calls such as
// at(at(r, "pdf"), "error") run on. The reference points into v, which therefore has to outlive
// it; the fallback is static for the same reason.
const json::Value &at(const json::Value &v, std::string_view key) {
    const json::Value *f = v.find(key);
    EXPECT_TRUE(f) << key;
    static const json::Value none;
    return f ? *f : none;
}

// The track starts at x 100 and the board is 200 mm longer than it, so 100 mm of board remain
// beyond each end. Height 0 puts the track on the board top.
Layout raised_straight(double length, double height) {
    Layout l;
    l.name = "Yard";
    Edge &e = test::add_straight(l, "e", "a", "b", {100, 100}, {100 + length, 100});
    e.height_a = e.height_b = height;
    l.boards.push_back(Board::rectangle("base", length + 200, 400));
    return l;
}

TEST(SubstructureQuery, CountsEstimateAndCutList) {
    EditSession s(tracklib::Library::global(), raised_straight(3000, 100));
    json::Value r = s.run_query("substructure", json::Value(nullptr));
    EXPECT_EQ(at(r, "roadbed_pieces").as_uint(), 3u);
    EXPECT_EQ(at(r, "risers").as_uint(), 10u);
    // Each riser is the height less 12 mm: 100 − 12 = 88 mm, and ten of them make 880 mm.
    EXPECT_DOUBLE_EQ(at(r, "riser_m").to_double(), 0.88);
    EXPECT_DOUBLE_EQ(at(r, "roadbed_m2").to_double(), 0.21); // 3 × 1000 × 70 mm
    EXPECT_EQ(at(r, "sheets").as_uint(), 1u);
    EXPECT_EQ(at(at(r, "settings"), "roadbed_material").as_string(), "Plywood");
    const auto rows = at(r, "cut_list").as_array();
    // Three roadbed pieces come first and then the ten risers, so index 3 is the first riser.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(json::Value(rows[3]), args({{"id", json::Value("S1")},
                                          {"kind", json::Value("riser")},
                                          {"material", json::Value("Pine")},
                                          {"note", json::Value("riser under R1")},
                                          {"size_mm", json::Value("40 × 40 × 88")}}));
    EXPECT_FALSE(r.find("pdf"));
    EXPECT_FALSE(r.find("svg"));

    json::Value flat = EditSession(tracklib::Library::global(), raised_straight(3000, 0))
                           .run_query("substructure", json::Value(nullptr));
    for (const char *k : {"roadbed_pieces", "sheets", "risers"})
        EXPECT_EQ(at(flat, k).as_uint(), 0u) << k;
    EXPECT_TRUE(at(flat, "cut_list").as_array().empty());
}

TEST(SubstructureQuery, HundredthsRoundHalfAwayFromZero) {
    // One piece with a riser at each end: riser_m is twice (height − 12) / 1000.
    const std::pair<double, double> cases[] = {{74.5, 0.13}, {629, 1.23}};
    // 74.5 gives 2 × 62.5 = 125 mm, and 0.125 m is exact in binary, so rounding half to even would
    // yield 0.12 instead of 0.13. 629 gives 1.234 m, which goes down to 1.23.
    for (auto [height, metres] : cases) {
        EditSession s(tracklib::Library::global(), raised_straight(300, height));
        json::Value r = s.run_query("substructure", json::Value(nullptr));
        ASSERT_EQ(at(r, "risers").as_uint(), 2u);
        EXPECT_DOUBLE_EQ(at(r, "riser_m").to_double(), metres) << height;
    }
}

TEST(SubstructureQuery, TemplatesIntoTheLayoutsFolder) {
    test::TempConfig cfg;
    EditSession s(tracklib::Library::global(), raised_straight(3000, 100),
                  cfg.dir() / "yard.cv-layout.json");
    json::Value r = s.run_query(
        "substructure", args({{"pdf", json::Value("cut.pdf")}, {"svg", json::Value("cut.svg")}}));
    EXPECT_EQ(at(r, "pdf").as_string(), "cut.pdf");
    EXPECT_EQ(at(r, "svg").as_string(), "cut.svg");
    EXPECT_TRUE(read_file(cfg.dir() / "cut.pdf")->starts_with("%PDF-"));
    EXPECT_TRUE(read_file(cfg.dir() / "cut.svg")->starts_with("<svg xmlns="));

    // A file that was written answers with its name as a string, one that was refused with an
    // object holding "error".
    json::Value again = s.run_query("substructure", args({{"pdf", json::Value("cut.pdf")}}));
    EXPECT_EQ(at(at(again, "pdf"), "error").as_string(),
              "cut.pdf exists already (\"replace\": true replaces it)");
    json::Value replaced = s.run_query(
        "substructure", args({{"svg", json::Value("cut.svg")}, {"replace", json::Value(true)}}));
    EXPECT_EQ(at(replaced, "svg").as_string(), "cut.svg");

    // The rest of the answer stays complete whatever happens to a file.
    json::Value missing = s.run_query("substructure", args({{"pdf", json::Value("missing/cut.pdf")},
                                                            {"svg", json::Value("../cut.svg")}}));
    EXPECT_TRUE(at(at(missing, "pdf"), "error").is_string());
    EXPECT_EQ(at(at(missing, "svg"), "error").as_string(),
              "../cut.svg is not a file name in the layout's folder " + cfg.dir().string());
    EXPECT_EQ(at(missing, "roadbed_pieces").as_uint(), 3u);
    EXPECT_EQ(at(missing, "cut_list").as_array().size(), 13u);
    // The refused name must leave nothing behind in the parent folder either.
    EXPECT_FALSE(std::filesystem::exists(cfg.dir().parent_path() / "cut.svg"));

    json::Value wrong = s.run_query("substructure", args({{"pdf", json::Value("cut.svg")}}));
    EXPECT_TRUE(at(at(wrong, "pdf"), "error").is_string());
    json::Value unsaved = EditSession(tracklib::Library::global(), raised_straight(3000, 100))
                              .run_query("substructure", args({{"pdf", json::Value("a.pdf")}}));
    EXPECT_EQ(at(at(unsaved, "pdf"), "error").as_string(),
              "the layout has no folder yet: save it first");
}

TEST(SubstructureQuery, FrameProfileUnderGround) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    l.boards[0].free_edge = true;
    Profile p;
    // The line overshoots the 1000 mm board by 50 mm at both ends, so it is 1100 mm long, and the
    // heights run over that same distance.
    p.points = {{-50, 300}, {1050, 300}};
    p.heights = {{0, 100}, {1100, 100}};
    p.frame = true;
    p.name = "across";
    l.terrain.emplace().profiles.push_back(p);
    json::Value r =
        EditSession(tracklib::Library::global(), l).run_query("substructure", json::Value(nullptr));
    const auto rows = at(r, "cut_list").as_array();
    // There is no track in this layout, so the frame is the one row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(at(rows[0], "kind").as_string(), "frame");
    EXPECT_EQ(at(rows[0], "id").as_string(), "F1");
    EXPECT_EQ(at(rows[0], "note").as_string(), "across");
    EXPECT_GT(at(r, "roadbed_m2").to_double(), 0) << "frames count by their extent";
}

} // namespace
} // namespace cv::edit
