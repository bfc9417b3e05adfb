// The README's recipe and scenario, copied out of it as a user copies them
// and run as it says: the recipe builds every line, and the scenario passes
// on the files `cv-sim demo` writes, with the times and ids the README names.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "process.hpp"
#include "program/files.hpp"

namespace cv::program::test {
namespace {

std::string readme() { return slurp(CV_README_PATH); }

// The code block (indented by four spaces) that follows the paragraph
// ending in `intro`, without its indentation.
std::string block_after(const std::string &text, const std::string &intro) {
    const std::size_t at = text.find(intro + "\n\n");
    if (at == std::string::npos)
        return "";
    std::string out;
    std::size_t line = at + intro.size() + 2;
    while (line < text.size() && text.compare(line, 4, "    ") == 0) {
        const std::size_t end = text.find('\n', line);
        out += text.substr(line + 4, end - line - 4) + "\n";
        line = end + 1;
    }
    return out;
}

TEST(ReadmeExamples, TheRecipeBuildsEveryLine) {
    const std::string recipe = block_after(readme(), "For example, an oval with a siding:");
    ASSERT_NE(recipe.find("close S.0"), std::string::npos) << recipe;
    TempDir dir;
    std::ofstream(dir / "readme-example.txt") << recipe;
    Ran r = run({"recipe", "readme-example.txt", "--png", "readme-example.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(": closure to S.0: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 turnouts, 0 open ends, 0 lines not built\n"), std::string::npos) << r.out;
    auto plan = load_layout(dir / "readme-example.cv-layout.json");
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->settings.scale, 87.0);
    EXPECT_GT(fs::file_size(dir / "readme-example.png"), 0u);
}

TEST(ReadmeExamples, TheScenarioPassesOnTheDemoWithTheTimesAndIdsNamed) {
    const std::string text = readme();
    const std::string scenario = block_after(text, "scenario on them:");
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    std::ofstream(dir / "stop.scenario.json") << scenario;
    Ran r = run({"run", "stop.scenario.json", "--events", "--log"}, dir.path());
    ASSERT_EQ(r.status, 0) << scenario << r.out << r.err;
    EXPECT_NE(r.out.find("PASS F1 runs to sensor 3 and stops"), std::string::npos) << r.out;

    // The same with the README's `turnouts` pair and an item at 1000 ms:
    // the pair is the demo's (F1 then takes the siding, and the run fails),
    // and the item is logged 300 ms later.
    std::smatch pair;
    ASSERT_TRUE(std::regex_search(text, pair, std::regex(R"(`turnouts` \(`(\["[^`]*\])` pairs)"))) << "no pair";
    auto doc = json::parse(scenario);
    ASSERT_TRUE(doc.ok()) << doc.error();
    json::Object &o = doc->as_object();
    json::set_member(o, "turnouts", json::Value(json::Array{*json::parse(pair[1].str())}));
    json::Value &script = *doc->find("script");
    script.as_array().push_back(*json::parse(
        R"({"on": {"type": "At", "t_ms": 1000}, "commands": [{"type": "LocoFunction", "address": 3, "f": 0, "on": true}]})"));
    std::ofstream(dir / "stop.scenario.json") << json::to_string(*doc, false);
    Ran timed = run({"run", "stop.scenario.json", "--events"}, dir.path());
    ASSERT_TRUE(timed.err.empty()) << timed.err;
    EXPECT_EQ(timed.out.find("Ignored"), std::string::npos) << pair[1].str() << "\n" << timed.out;
    EXPECT_NE(timed.out.find(R"({"kind":"TurnoutMoved","turnout":"t1","position":"turnout"})"), std::string::npos)
        << timed.out;
    EXPECT_NE(timed.out.find(R"(1300 ms  {"kind":"Command","command":{"type":"LocoFunction")"), std::string::npos)
        << timed.out;
}

} // namespace
} // namespace cv::program::test
