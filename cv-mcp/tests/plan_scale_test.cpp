// A new plan through the real program takes its track system's scale, for
// every system of the catalogue, and the limits it reports are that
// scale's, with a smallest radius that none of the system's own curves
// breaks; systems whose parts the catalogue lacks say so; flex laid
// without a type is the system's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cv/layout/file/layout_file.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::McpProcess;

class PlanScale : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    test::ToolAnswer call(const std::string &tool, const std::string &args = "{}") {
        return test::call(p_, ++id_, tool, args);
    }
    test::ToolAnswer make(const std::string &system) {
        return call("new_layout", fmt::format(R"({{"path":{},"system":{},"overwrite":true}})",
                                              compact(json::Value(path())), compact(json::Value(system))));
    }
    std::string path() const { return (dir_ / "plan.cv-layout.json").string(); }

    fs::path dir_ = fs::temp_directory_path() / fmt::format("cv-mcp-scale-{}", ::getpid());
    McpProcess p_{{"--sim", "127.0.0.1:1"}};
    int id_ = 0;
};

// The part number and radius of the smallest plain curve (a track piece of
// one road of arcs) the system has or inherits; none without one.
std::optional<std::pair<std::string, double>> smallest_curve(const tracklib::SystemFile &system) {
    const tracklib::Library &lib = tracklib::Library::global();
    std::optional<std::pair<std::string, double>> best;
    for (const tracklib::SystemFile *s = &system; s;) {
        for (const tracklib::PartEntry &e : s->parts) {
            const auto found = lib.find_part(s->system, e.part_no);
            if (!found || !found->def || found->def->kind != tracklib::PartKind::Track ||
                found->def->roads.size() != 1)
                continue;
            for (const tracklib::Seg &seg : found->def->roads[0].segs)
                if (const auto *arc = std::get_if<tracklib::SegArc>(&seg); arc && (!best || arc->radius < best->second))
                    best = std::pair{e.part_no, arc->radius};
        }
        const tracklib::SystemFile *base = nullptr;
        for (const tracklib::SystemFile &b : lib.systems())
            if (s->based_on && b.id == *s->based_on)
                base = &b;
        s = base;
    }
    return best;
}

TEST_F(PlanScale, EveryNewPlanHasTheLimitsOfItsSystemsScale) {
    // A row of each designation the catalogue's scales are read from.
    const std::map<std::string, double> named{
        {"Kato Unitrack N", 160}, {"Tillig TT Modellgleis", 120}, {"Rokuhan Z", 220},
        {"Lenz Spur 0", 45},      {"Maerklin Spur 1", 32},        {"Huebner 1e", 32},
        {"LGB", 22.5},            {"Hornby 00", 76.2},            {"Peco 00-9 Setrack", 76.2},
        {"Bemo H0m Standard", 87}, {"Maerklin H0 C", 87},
    };
    std::size_t rows = 0, curved = 0;
    for (const tracklib::SystemFile &s : tracklib::Library::global().systems()) {
        SCOPED_TRACE(s.system);
        const std::optional<double> ratio = tracklib::scale_ratio(s);
        ASSERT_TRUE(ratio) << "every catalogue system has a scale of the tables";
        if (auto it = named.find(s.system); it != named.end()) {
            EXPECT_EQ(*ratio, it->second);
            ++rows;
        }
        auto made = make(s.system);
        ASSERT_FALSE(made.is_error) << made.text;
        auto plan = call("plan_summary");
        ASSERT_FALSE(plan.is_error) << plan.text;
        const json::Value &limits = *plan.value.find("limits");
        const double f = 87 / *ratio;
        EXPECT_NEAR(limits.find("clearance_mm")->to_double(), 80 * f, 1e-9);
        EXPECT_NEAR(limits.find("tolerance_mm")->to_double(), 5 * f, 1e-9);
        // 360 mm at 1:87, scaled, unless the system's own smallest curve is
        // less: then that curve's radius. Laid on the plan, that curve
        // breaks none of the plan's own rules.
        const auto curve = smallest_curve(s);
        const double radius = limits.find("min_radius_mm")->to_double();
        EXPECT_NEAR(radius, curve && curve->second < 360 * f ? curve->second : 360 * f, 1e-9);
        if (curve) {
            ++curved;
            auto laid = call("add_piece", fmt::format(R"({{"system":{},"part_no":{},"x":500,"y":500}})", compact(json::Value(s.system)),
                                                      compact(json::Value(curve->first))));
            ASSERT_FALSE(laid.is_error) << laid.text;
            auto checked = call("design_rules", R"({"set":"home"})");
            ASSERT_FALSE(checked.is_error) << checked.text;
            for (const json::Value &r : checked.value.find("results")->as_array())
                if (r.find("rule")->find("kind")->as_string() == "min_radius") {
                    EXPECT_TRUE(r.find("violations")->as_array().empty()) << curve->first << ": " << compact(r);
                }
        }
        // The home set gives the same minimum as the limits.
        auto home = call("design_rules", R"({"set":"home"})");
        ASSERT_FALSE(home.is_error) << home.text;
        for (const json::Value &r : home.value.find("results")->as_array())
            if (r.find("rule")->find("kind")->as_string() == "clearance") {
                EXPECT_NE(r.find("limit")->as_string().find(fmt::format("{:.0f} mm", 80 * f)), std::string::npos)
                    << compact(r);
            }
        auto file = load_layout_file(path());
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(file->settings.scale, ratio);
    }
    EXPECT_EQ(rows, named.size());
    EXPECT_GT(curved, 30u);
}

std::string file_text(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(PlanScale, SystemsWithoutPartsSaySoAndTheReadmeNamesThem) {
    const std::string readme = file_text(fs::path(CV_SAMPLES_DIR) / ".." / ".." / "README.md");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(make("Maerklin H0 C").is_error);
    std::size_t empty = 0;
    // A name of the README's list is followed by one of these.
    static constexpr const char *kAfter[] = {", ", " and ", ". "};
    for (const tracklib::SystemFile &s : tracklib::Library::global().systems()) {
        auto found = call("library_search", fmt::format(R"({{"system":{}}})", compact(json::Value(s.system))));
        ASSERT_FALSE(found.is_error) << found.text;
        const json::Value *note = found.value.find("note");
        if (!s.parts.empty()) {
            EXPECT_EQ(note, nullptr) << s.system;
            continue;
        }
        ++empty;
        ASSERT_NE(note, nullptr) << s.system;
        EXPECT_EQ(note->as_string(), "This catalogue holds no parts of " + s.system + " yet");
        const bool named = std::any_of(std::begin(kAfter), std::end(kAfter), [&](const char *after) {
            return readme.find(s.system + after) != std::string::npos;
        });
        EXPECT_TRUE(named) << s.system << " is not in the README's list";
    }
    EXPECT_GT(empty, 0u);
}

// Without a part number the flex is the plan's system's own, cut at its
// longest piece; a system without flex says that the flex laid has no type.
TEST_F(PlanScale, FlexWithoutAPartNumberIsTheSystemsOwn) {
    const struct {
        const char *system, *part, *flex;
    } cases[] = {
        {"Tillig TT Modellgleis", "83101", "83134"},
        {"Maerklin H0 C", "24188", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        ASSERT_FALSE(make(c.system).is_error);
        auto first = call("add_piece", fmt::format(R"({{"part_no":"{}","x":300,"y":300}})", c.part));
        ASSERT_FALSE(first.is_error) << first.text;
        auto flex = call("add_flex", R"({"from":{"edge":"p1","end":"B"},"x":1900,"y":500})");
        ASSERT_FALSE(flex.is_error) << flex.text;
        auto file = load_layout_file(path());
        ASSERT_TRUE(file.ok()) << file.error();
        ASSERT_EQ(file->plan_edits.flex.size(), 1u);
        EXPECT_EQ(file->plan_edits.flex[0].part_no, c.flex);
        const std::string warnings = compact(member_or_null(flex.value, "warnings"));
        EXPECT_EQ(warnings.find("has no flex track of its own") != std::string::npos, *c.flex == '\0') << warnings;
        if (*c.flex) {
            EXPECT_TRUE(file->plan_edits.flex[0].max_len_mm.has_value());
        }
    }
}

} // namespace
} // namespace cv::mcp
