/*
 * Drives the "rules" query of an edit session from its JSON arguments to its JSON reply and to the
 * HTML report it can write. The arguments choose a rule set and a wagon group, ask for the list of
 * sets instead of a check, or name a report file in the layout's folder. A report that is refused
 * puts an error in the reply's "html" and leaves the results in place. Each test makes its
 * TempConfig before the session, so that rule sets and files come from a folder of its own.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

json::Value args(std::vector<json::Member> m) { return json::Value(json::make_object(std::move(m))); }

// A missing key fails the test but still gives a null value, so that nested calls have something
// to refer to. The null is static because a reference is returned. Otherwise the result points
// into v, so a reply has to be kept in a variable if the reference outlives the statement.
const json::Value &at(const json::Value &v, std::string_view key) {
    const json::Value *f = v.find(key);
    EXPECT_TRUE(f) << key;
    static const json::Value none;
    return f ? *f : none;
}

// `n` separate straight tracks far apart, each with two open ends.
Layout tracks(int n) {
    // Track i lies at y = 500 * i and is 100 long, so no two tracks come near each other, and n
    // tracks give 2 * n open ends.
    Layout l;
    l.name = "Yard";
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        test::add_straight(l, "e" + k, "a" + k, "b" + k, {0, i * 500.0}, {100, i * 500.0});
        l.track_ends.push_back(TrackEnd{"a" + k, false});
        l.track_ends.push_back(TrackEnd{"b" + k, false});
    }
    return l;
}

TEST(RulesQuery, CheckAndList) {
    test::TempConfig cfg;
    EditSession s(tracklib::Library::global(), Layout{});
    json::Value r = s.run_query("rules", json::Value(nullptr));
    EXPECT_EQ(at(r, "set_id").as_string(), "home");
    EXPECT_EQ(at(r, "group_from").as_string(), "default");
    // One result for each rule of the home set, also when the layout is empty and nothing can
    // break a rule.
    EXPECT_EQ(at(r, "results").as_array().size(), 7u);
    EXPECT_TRUE(at(r, "passed").as_bool());
    // Only a true boolean asks for the list; the text "yes" still runs the check.
    EXPECT_EQ(s.run_query("rules", args({{"list", json::Value("yes")}})).find("set_id")->as_string(), "home");

    // The group may be given in lower case and is reported in upper case. "group_from" tells a
    // given group from the default, and an empty text counts as not given.
    json::Value b = s.run_query("rules", args({{"wagon_group", json::Value("b")}}));
    EXPECT_EQ(at(b, "wagon_group").as_string(), "B");
    EXPECT_EQ(at(b, "group_from").as_string(), "set");
    EXPECT_EQ(at(s.run_query("rules", args({{"wagon_group", json::Value("")}})), "group_from").as_string(), "default");

    json::Value list = s.run_query("rules", args({{"list", json::Value(true)}}));
    // No set was chosen for this layout, so none is active, although a check falls back to "home".
    EXPECT_TRUE(at(list, "active").is_null());
    ASSERT_EQ(at(list, "sets").as_array().size(), 4u);
    EXPECT_EQ(at(at(list, "sets").as_array()[1], "id").as_string(), "nem");
}

TEST(RulesQuery, ViolationsCutAtFiftyNotesPass) {
    test::TempConfig cfg;
    // 40 tracks have 80 open ends, of which the reply carries the first 50 at most. They are
    // notes, so the layout passes all the same.
    EditSession s(tracklib::Library::global(), tracks(40));
    json::Value r = s.run_query("rules", args({{"set", json::Value("nem")}}));
    bool found = false;
    for (const json::Value &res : at(r, "results").as_array())
        if (at(at(res, "rule"), "kind").as_string() == "open_ends") {
            found = true;
            EXPECT_EQ(at(res, "violations").as_array().size(), 50u);
        }
    // Guards against a loop that finds no open_ends result and so checks nothing.
    EXPECT_TRUE(found);
    EXPECT_TRUE(at(r, "passed").as_bool());
}

TEST(RulesQuery, AKinkedProfileFailsTheVerticalRadius) {
    test::TempConfig cfg;
    // A 21 % kink at n2; grades that steep are allowed here, so that only
    // the vertical curve fails.
    Layout l = test::profile_run({0, 40, 0});
    l.name = "Kink";
    // Both limits are raised above the 21 %, as either of them would add grade findings of its
    // own.
    l.settings.max_grade_pct = 25;
    l.settings.warn_grade_pct = 25;
    // The test never saves the layout: the path alone gives the folder in which "kink.html" is
    // written.
    EditSession s(tracklib::Library::global(), std::move(l), cfg.dir() / "kink.cv-layout.json");
    json::Value r = s.run_query("rules", args({{"html", json::Value("kink.html")}}));
    EXPECT_FALSE(at(r, "passed").as_bool());
    const json::Value *vertical = nullptr;
    for (const json::Value &res : at(r, "results").as_array())
        if (at(at(res, "rule"), "kind").as_string() == "min_vertical_radius")
            vertical = &res;
    // Stops the test here, since the pointer is followed below. It points into r, which must not
    // be assigned again before then.
    ASSERT_TRUE(vertical);
    bool at_kink = false;
    for (const json::Value &v : at(*vertical, "violations").as_array())
        at_kink = at_kink || (at(v, "object").as_string() == "n2" &&
                              at(v, "message").as_string() == "vertical radius 0.2 m (least 2.5 m)");
    EXPECT_TRUE(at_kink);
    std::string page = *read_file(cfg.dir() / "kink.html");
    EXPECT_NE(page.find("<b>Kink</b> does not meet"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td>Vertical radius</td><td>2500 mm</td><td>the layout's settings</td><td "
                        "class=\"warn\">3 warnings</td></tr>"),
              std::string::npos)
        << page;
    // The page adds what the message lacks: the object's id and its position. n2 lies at x = 188.
    EXPECT_NE(page.find("vertical radius 0.2 m (least 2.5 m) <small>(n2)</small> <small>at 188, 0</small>"),
              std::string::npos)
        << page;
}

TEST(RulesQuery, ReportOnlyIntoTheLayoutsFolder) {
    test::TempConfig cfg;
    auto file = cfg.dir() / "yard.cv-layout.json";
    EditSession s(tracklib::Library::global(), tracks(1), file);
    json::Value ok = s.run_query("rules", args({{"html", json::Value("report.html")}}));
    // On success "html" is the name as it was given; on failure it is an object with "error". The
    // tests below tell the two apart by that type.
    EXPECT_EQ(at(ok, "html").as_string(), "report.html");
    std::string page = *read_file(cfg.dir() / "report.html");
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_TRUE(page.ends_with("\n"));

    json::Value again = s.run_query("rules", args({{"html", json::Value("report.html")}}));
    EXPECT_TRUE(at(again, "html").find("error")) << "an existing file needs replace";
    EXPECT_TRUE(at(again, "passed").is_bool()) << "the rest of the reply stays";
    json::Value replaced =
        s.run_query("rules", args({{"html", json::Value("report.html")}, {"replace", json::Value(true)}}));
    EXPECT_TRUE(at(replaced, "html").is_string());

    // A name counts by where it leads.
    const std::string absolute = (cfg.dir() / "abs.html").string();
    // An absolute path is accepted when it leads into the folder, and so is one whose ".." stays
    // inside. The test makes no folder "sub", so the name must be worked out without it.
    for (const std::string &good : {absolute, std::string("sub/../inside.html")}) {
        json::Value r = s.run_query("rules", args({{"html", json::Value(good)}}));
        ASSERT_TRUE(at(r, "html").is_string()) << good;
        EXPECT_EQ(at(r, "html").as_string(), good);
    }
    EXPECT_TRUE(std::filesystem::exists(cfg.dir() / "inside.html"));
    EXPECT_TRUE(std::filesystem::exists(cfg.dir() / "abs.html"));
    // "sub/../../x.html" goes down one step and up two, and so ends outside the folder just as the
    // other two do.
    for (std::string_view bad : {"../out.html", "/tmp/out.html", "sub/../../x.html"}) {
        json::Value r = s.run_query("rules", args({{"html", json::Value(bad)}}));
        ASSERT_TRUE(at(r, "html").is_object()) << bad;
        EXPECT_EQ(at(at(r, "html"), "error").as_string(),
                  std::string(bad) + " is not a file name in the layout's folder " + cfg.dir().string());
    }
    EXPECT_EQ(at(at(s.run_query("rules", args({{"html", json::Value("report.txt")}})), "html"), "error").as_string(),
              "report.txt is not a .html file name in the layout's folder");
    EXPECT_FALSE(std::filesystem::exists(cfg.dir().parent_path() / "out.html"));
    // A session without a path has no folder a report could go to.
    EditSession unsaved(tracklib::Library::global(), tracks(1));
    EXPECT_TRUE(at(unsaved.run_query("rules", args({{"html", json::Value("r.html")}})), "html").find("error"));
}

// A NUL ends the name the system sees: "yard.cv-layout.json\0.html" passes
// every check for a report name and would replace the layout.
TEST(RulesQuery, ReportNamesWithControlCharactersAreRefused) {
    test::TempConfig cfg;
    const auto file = cfg.dir() / "yard.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, tracks(1)).ok());
    ASSERT_TRUE(save_trains_file(cfg.dir() / "yard.cv-trains.json", TrainsFile{}).ok());
    const std::string layout_text = *read_file(file);
    const std::string trains_text = *read_file(cfg.dir() / "yard.cv-trains.json");
    auto s = EditSession::open(tracklib::Library::global(), file);
    ASSERT_TRUE(s.ok()) << s.error();
    // The length is given because a string made from the bare literal would end at the NUL: 19
    // characters, the NUL and 5 for ".html" make 25.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("yard.cv-layout.json\0.html", 25),
         "yard.cv-layout.json\\u0000.html: a file name cannot hold the control character U+0000"},
        {std::string("yard.cv-trains.json\0.html", 25),
         "yard.cv-trains.json\\u0000.html: a file name cannot hold the control character U+0000"},
        {"two\nlines.html", "two\\u000alines.html: a file name cannot hold the control character U+000A"},
    };
    for (const auto &[name, error] : cases) {
        // With replace set, the refusal cannot come from the rule about existing files; it has to
        // come from the name itself.
        json::Value r = s->run_query("rules", args({{"html", json::Value(name)}, {"replace", json::Value(true)}}));
        ASSERT_TRUE(at(r, "html").is_object()) << error;
        // The control character is spelled out in the message as an escape, so the text stays on
        // one line and shows the whole name.
        EXPECT_EQ(at(at(r, "html"), "error").as_string(), error);
        EXPECT_TRUE(at(r, "passed").is_bool()) << "the rest of the reply stays";
    }
    // Compares the contents and not just that the files exist, since a replaced file would still
    // be there.
    EXPECT_EQ(*read_file(file), layout_text);
    EXPECT_EQ(*read_file(cfg.dir() / "yard.cv-trains.json"), trains_text);
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "two\nlines.html"));
}

} // namespace
} // namespace cv::edit
