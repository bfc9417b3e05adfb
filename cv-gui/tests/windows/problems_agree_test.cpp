// The three reports of a plan's problems name the same findings: the
// editor's problems list, `check` of cv-mcp on its real standard input, and
// `cv-sim check` run as a program, on the sample plans and on plans the
// editing tools made.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/windows/problems.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/severity_word.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/mcp_process.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

// "error: t1: text", as cv-sim prints a finding.
std::string line_of(std::string_view level, std::string_view object, std::string_view message) {
    return fmt::format("{}: {}: {}", level, object, message);
}

std::string_view level_of(std::string_view mcp_severity) {
    return mcp_severity == "Error" ? "error" : mcp_severity == "Warning" ? "warning" : "info";
}

// The problems `cv-mcp` answers for the file, in its order.
std::vector<std::string> mcp_problems(const fs::path &file) {
    mcp::test::McpProcess p({"--layout", file.string()}, CV_MCP_EXE);
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check","arguments":{}}})");
    const std::optional<std::string> answer = p.line(std::chrono::seconds(120));
    if (!answer)
        return {"no answer: " + p.stderr_text()};
    auto reply = json::parse(*answer);
    const json::Value *content = reply.ok() && reply->find("result") ? reply->find("result")->find("content") : nullptr;
    if (!content)
        return {"no result: " + *answer};
    auto body = json::parse(content->as_array().at(0).find("text")->as_string());
    if (!body.ok() || !body->find("problems"))
        return {"no problems: " + *answer};
    std::vector<std::string> out;
    for (const json::Value &i : body->find("problems")->as_array())
        out.push_back(line_of(level_of(i.find("severity")->as_string()), i.find("object")->as_string(),
                              i.find("message")->as_string()));
    return out;
}

// The lines of `cv-sim check` that are problems: the open ends it lists
// after them are counted apart by the other two, as are its verdict and
// checklists.
std::vector<std::string> sim_problems(const fs::path &file, std::size_t &open_ends) {
    const Ran r = run_program({CV_SIM_EXE, "check", file.string()});
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line == "clean" || line.ends_with(" problem(s)"))
            continue;
        if (line.ends_with(": open end")) {
            ++open_ends;
            continue;
        }
        out.push_back(line);
    }
    if (r.status != 0 && r.status != 1)
        out.push_back(fmt::format("exit {}: {}", r.status, r.err));
    return out;
}

Layout from_templates(std::initializer_list<const char *> params) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 3400, 1500));
    const edit::Extensions ext = edit::Extensions::make();
    for (const char *p : params) {
        const auto parts = json::parse(p);
        EXPECT_TRUE(parts.ok());
        const std::string id = parts->find("template")->as_string();
        auto done = edit::apply_command(l, tracklib::Library::global(), ext,
                                        edit::ApplyTemplate{id, *parts->find("params"), std::nullopt, std::nullopt});
        EXPECT_TRUE(done.ok()) << p << ": " << done.error();
    }
    return l;
}

using ProblemReports = PlanAppTest;

TEST_F(ProblemReports, TheEditorCvMcpAndCvSimListTheSameFindings) {
    cv::test::TempDir dir("cv-problems-agree");
    std::vector<fs::path> plans;
    for (const char *sample : {"full.cv-layout.json", "every_record.cv-layout.json", "minimal.cv-layout.json"})
        plans.push_back(fs::path(CV_SAMPLES_DIR) / sample);
    plans.push_back(cv::test::write_club_plan(dir.path(), {2, true}));
    const std::pair<const char *, Layout> made[] = {
        {"oval", from_templates({R"({"template":"oval","params":{"system":"Maerklin H0 C"}})"})},
        {"two ovals", from_templates({R"({"template":"oval","params":{"system":"Maerklin H0 C"}})",
                                      R"({"template":"oval","params":{"system":"Maerklin H0 C"}})"})},
        {"helix", from_templates({R"({"template":"helix","params":{"system":"Maerklin H0 C","radius":360,
                                     "rise_per_turn":90}})"})},
    };
    for (const auto &[name, l] : made) {
        const fs::path p = dir / (std::string(name) + ".cv-layout.json");
        ASSERT_TRUE(save_layout_file(p, l).ok()) << name;
        plans.push_back(p);
    }

    App &a = with(Layout{});
    Driver d(a);
    for (const fs::path &plan : plans) {
        SCOPED_TRACE(plan.filename().string());
        a.open_layout(plan);
        a.settle_checks();
        std::vector<std::string> editor;
        std::size_t editor_open_ends = 0;
        for (const Issue &i : a.issues)
            editor_open_ends += i.check == "open_ends" ? 1 : 0;
        for (const Issue *i : problems::listed(a.issues))
            editor.push_back(line_of(severity_word(i->severity), i->object, i->message));
        std::size_t sim_open_ends = 0;
        EXPECT_EQ(mcp_problems(plan), editor);
        EXPECT_EQ(sim_problems(plan, sim_open_ends), editor);
        EXPECT_EQ(sim_open_ends, editor_open_ends);

        // The panel lists them (the club plan is not drawn: a test frame
        // holds fewer shapes than the editor's).
        if (plan.filename().string().starts_with("club"))
            continue;
        a.problems_open = true;
        d.frame();
        EXPECT_EQ(d.shown("prob-row:0"), !editor.empty());
        a.problems_open = false;
    }
}

// A helix wound over an oval from the oval's open end: the checks find its
// clearance short over more than one pair of tracks, and the rules window
// counts a rule's violations once per place. Each count says what it counts,
// and says it truly: the status bar and the developer panel's check count
// the errors and warnings the problems list holds, as the rules window's
// line under its verdict says; in both languages.
TEST_F(ProblemReports, TheCountsOfAPlanWithClearanceFindingsSayWhatTheyCount) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 2440, 1220));
    l.settings.systems = {"Maerklin H0 C"};
    App &a = with(std::move(l));
    ASSERT_TRUE(a.apply(edit::EditCommand(
        edit::ApplyTemplate{"oval", json::Value(json::Object{}), std::nullopt, std::nullopt})));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"p1"}, false})));
    const std::vector<std::string> ends = open_end_nodes(a.layout());
    ASSERT_FALSE(ends.empty());
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix", json::Value(json::Object{{"system", json::Value("Maerklin H0 C")}}),
        open_end_at(a.layout(), ends.front()), std::nullopt})))
        << a.status;
    a.settle_checks();
    std::size_t errors = 0, warnings = 0, clearance = 0;
    for (const Issue *i : problems::listed(a.issues)) {
        errors += i->severity == Severity::contradiction;
        warnings += i->severity == Severity::warning;
        clearance += i->key == "issue-clearance";
    }
    ASSERT_GE(clearance, 2u) << "the helix's clearance is short over two pairs of tracks";
    a.developer = true;
    a.rules_open = true;
    for (const i18n::Language lang : {i18n::Language::En, i18n::Language::De}) {
        i18n::set_language(lang);
        Driver d(a, ImVec2(1500, 950));
        d.frames(3);
        EXPECT_EQ(d.widget("status-problems").value, i18n::tr("status-problems", {{"n", errors + warnings}}));
        EXPECT_EQ(d.widget("layout_check").value,
                  i18n::tr("dev-check", {{"errors", std::to_string(errors)}, {"warnings", std::to_string(warnings)}}));
        EXPECT_EQ(d.widget("rules-counted").value, i18n::tr("rules-counted", {{"n", errors + warnings}}));
    }
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test
