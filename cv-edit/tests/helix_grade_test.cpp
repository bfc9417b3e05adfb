// The grade a helix states against the grade the layout's check finds on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/grade_check.hpp"
#include "cv/json/parse.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "ops/templates.hpp"

namespace cv::edit {
namespace {

json::Value params(const std::string &text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? std::move(*v) : json::Value();
}

double number(const IssueArgs &args, std::string_view key) {
    for (const auto &[k, v] : args)
        if (k == key)
            if (const auto *n = std::get_if<IssueNum>(&v))
                return n->value;
    return std::nan("");
}

// The steepest grade the check reports, with every grade reported.
double checked_grade(Layout l) {
    l.settings.warn_grade_pct = 0;
    double g = 0;
    for (const Issue &i : grade_check::grade_issues(l))
        if (i.key == "issue-grade-max" || i.key == "issue-grade-warn")
            g = std::max(g, number(i.args, "grade"));
    return g;
}

// A level straight to start from, so that the helix climbs out of level
// track as it does on a plan.
Layout level_start(const tracklib::Library &lib, const std::string &system) {
    Layout l;
    const Extensions ext = Extensions::make();
    const std::vector<templates::StraightInfo> s = templates::straights(lib, system);
    EXPECT_FALSE(s.empty()) << system;
    if (s.empty())
        return l;
    auto r = apply_command(l, lib, ext,
                           AddPiece{system, s.front().part_no, std::nullopt, 0, Pose{{0, 0}, 0}, std::nullopt});
    EXPECT_TRUE(r.ok()) << r.error();
    return l;
}

TEST(HelixGrade, TheStatedGradeIsTheSteepestTheCheckFinds) {
    struct Case {
        const char *system;
        const char *params;
        bool from_level_track;
    };
    const Case cases[] = {
        {"Maerklin H0 C", R"({"radius":360,"turns":2,"rise_per_turn":90})", true},
        {"Maerklin H0 C", R"({"radius":360,"turns":2,"rise_per_turn":90})", false},
        {"Maerklin H0 C", R"({"radius":437.5,"turns":1.5,"rise_per_turn":100})", true},
        {"Maerklin H0 C", R"({"radius":515,"turns":3,"total_rise":240,"tracks":2})", true},
        {"Maerklin H0 C", R"({"radius":360,"turns":0.25,"rise_per_turn":60})", true},
    };
    const tracklib::Library &lib = tracklib::Library::global();
    for (const Case &c : cases) {
        Layout l = c.from_level_track ? level_start(lib, c.system) : Layout{};
        std::optional<EdgeEnd> at;
        if (c.from_level_track && !l.edges.empty())
            at = EdgeEnd{l.edges.front().id, End::B};
        json::Value p = params(fmt::format(R"({{"system":"{}",{})", c.system, std::string(c.params).substr(1)));
        auto r = apply_command(l, lib, Extensions::make(), ApplyTemplate{"helix", p, at, std::nullopt});
        ASSERT_TRUE(r.ok()) << c.params << ": " << r.error();
        const double stated = number(r->args, "g");
        const double found = checked_grade(l);
        EXPECT_EQ(fmt::format("{:.1f}", stated), fmt::format("{:.1f}", found))
            << c.params << (c.from_level_track ? " from level track" : " free") << ": " << r->label;
        EXPECT_NE(r->label.find(fmt::format("{:.1f} %", stated)), std::string::npos) << r->label;
    }
}

// A helix climbing out of level track on its defaults, at its system's
// scale, keeps the rise asked. Laid free it keeps the plan's clearance
// under every turn. Joined, the level track runs on under the end of the
// first turn, where the eased climb is not yet a whole turn up: where the
// checks find too little room there, the answer says so and names the rise
// a turn that keeps it, and a helix laid at that rise keeps it.
TEST(HelixGrade, JoinedToTrackItKeepsTheRiseAskedAndNamesTheRiseThatKeepsTheClearance) {
    const tracklib::Library &lib = tracklib::Library::global();
    auto lay = [&](const std::string &system, bool joined, json::Object o) {
        Layout l = level_start(lib, system);
        l.boards.push_back(Board::rectangle("Board", 2440, 1220));
        l.settings.scale = tracklib::scale_ratio(*lib.system(system));
        std::optional<EdgeEnd> at;
        if (joined)
            at = EdgeEnd{l.edges.front().id, End::B};
        auto r = apply_command(l, lib, Extensions::make(),
                               ApplyTemplate{"helix", json::Value(std::move(o)), at, std::nullopt});
        return std::pair(std::move(l), std::move(r));
    };
    for (const char *system : {"Maerklin H0 C", "Tillig TT Modellgleis", "Kato Unitrack N", "Roco Line H0"}) {
        for (bool joined : {true, false}) {
            SCOPED_TRACE(fmt::format("{}, {}", system, joined ? "at an end" : "free"));
            json::Object o;
            for (const TemplateParam &p : templates::helix_params(level_start(lib, system), lib, system))
                if (!p.default_value.is_null())
                    o.push_back({p.key, p.default_value});
            const json::Value given(o);
            const json::Value *per_turn = given.find("rise_per_turn");
            const json::Value *turns = given.find("turns");
            ASSERT_TRUE(per_turn && turns);
            auto [l, r] = lay(system, joined, o);
            ASSERT_TRUE(r.ok()) << r.error();
            double top = 0;
            for (const Node &n : l.nodes)
                top = std::max(top, n.pos.z);
            EXPECT_NEAR(top, per_turn->to_double() * turns->to_double(), 0.5) << r->label;
            for (const EditWarning &w : r->warnings)
                EXPECT_NE(w.key, "warn-helix-clearance") << w.text;
            const std::vector<Issue> found = grade_check::clearance_issues(l, lib);
            const EditWarning *needed = nullptr;
            for (const EditWarning &w : r->warnings)
                if (w.key == "warn-helix-rise-needed")
                    needed = &w;
            if (!joined || found.empty()) {
                for (const Issue &i : found)
                    ADD_FAILURE() << i.message;
                EXPECT_EQ(needed, nullptr) << needed->text;
                continue;
            }
            ASSERT_NE(needed, nullptr) << found.front().message;
            json::Object again = o;
            for (auto &[k, v] : again)
                if (k == "rise_per_turn")
                    v = json::Value(number(needed->args, "rise"));
            auto [kept, r2] = lay(system, joined, again);
            ASSERT_TRUE(r2.ok()) << r2.error();
            for (const Issue &i : grade_check::clearance_issues(kept, lib))
                if (i.key == "issue-clearance")
                    ADD_FAILURE() << "at the rise named, " << needed->text << ": " << i.message;
        }
    }
}

} // namespace
} // namespace cv::edit
