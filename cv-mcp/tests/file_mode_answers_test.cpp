// What the editing tools answer in file mode of the real program: a name
// the plan does not know is refused with the names it does know, an error
// names the end the caller gave, and a repeated piece lists every piece.
#include <gtest/gtest.h>

#include <filesystem>

#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::McpProcess;

// Each test gets a new fixture, and with it a new process and an empty plan made by new_layout.
// The calls that follow edit that plan file.
class FileModeAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        // The path goes through the JSON writer, which adds the quotes and escapes what needs it.
        auto made = call("new_layout", fmt::format(R"({{"path":{}}})", compact(json::Value(layout()))));
        ASSERT_FALSE(made.is_error) << made.text;
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a leftover folder does not fail a
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    test::ToolAnswer call(const std::string &tool, const std::string &args = "{}") {
        // The id goes up before use, so the requests of one process are numbered from 1 without
        // repeats.
        return test::call(p_, ++id_, tool, args);
    }
    std::string layout() const { return (dir_ / "plan.cv-layout.json").string(); }

    // The process id keeps test programs running at the same time apart. Tests within one program
    // share the name, which works because TearDown removes the folder between them.
    fs::path dir_ = fs::temp_directory_path() / fmt::format("cv-mcp-answers-{}", ::getpid());
    McpProcess p_{{"--sim", "127.0.0.1:1"}};
    int id_ = 0;
};

// Set ids match exactly (they are lower case); a wagon group is one
// letter in either case.
TEST_F(FileModeAnswers, RuleSetsAndWagonGroupsThePlanDoesNotHaveAreRefused) {
    // The oval gives the rule sets below some track to judge.
    ASSERT_FALSE(call("apply_template", R"({"generator":"oval"})").is_error);
    const std::string sets = "; the sets: home, nem, fremo-h0, maerklin-3rail (list: true describes them)";
    const std::pair<const char *, std::string> refused[] = {
        {R"({"set":"nosuchset"})", "no rule set \"nosuchset\"" + sets},
        {R"({"set":"NEM"})", "no rule set \"NEM\" (ids are lower case: nem)" + sets},
        {R"({"wagon_group":"Z"})", "no wagon group \"Z\": the groups are A, B and C (in either case)"},
        {R"({"wagon_group":"BC"})", "no wagon group \"BC\": the groups are A, B and C (in either case)"},
    };
    for (const auto &[args, text] : refused) {
        auto a = call("design_rules", args);
        EXPECT_TRUE(a.is_error) << args;
        EXPECT_EQ(a.text, text) << args;
    }
    auto b = call("design_rules", R"({"wagon_group":"b"})");
    ASSERT_FALSE(b.is_error) << b.text;
    // The lower case "b" is accepted and answered in its upper case form.
    EXPECT_EQ(b.value.find("wagon_group")->as_string(), "B");

    // Each violation's arguments come as plain values by name.
    auto nem = call("design_rules", R"({"set":"nem"})");
    ASSERT_FALSE(nem.is_error) << nem.text;
    // The set has to fail on this oval, or there would be no violations to look at.
    EXPECT_FALSE(nem.value.find("passed")->as_bool());
    std::size_t with_args = 0;
    for (const json::Value &r : nem.value.find("results")->as_array())
        for (const json::Value &v : r.find("violations")->as_array())
            if (const json::Value *a = v.find("args")) {
                ++with_args;
                ASSERT_TRUE(a->is_object()) << compact(v);
                for (const json::Member &m : a->as_object())
                    EXPECT_TRUE(m.value.is_number() || m.value.is_string()) << compact(v);
            }
    // The checks in the loop are skipped when no violation has arguments, so this count keeps the
    // test from passing on nothing.
    EXPECT_GT(with_args, 0u) << nem.text;
    // Searched in the whole text, to catch a number wrapped in an object under that name anywhere
    // in the answer.
    EXPECT_EQ(nem.text.find("\"Num\""), std::string::npos);
}

TEST_F(FileModeAnswers, TrackSystemsTheLibraryDoesNotHaveAreRefused) {
    const std::string other = (dir_ / "other.cv-layout.json").string();
    auto made = call("new_layout", fmt::format(R"({{"path":{},"system":"Märklin C"}})", compact(json::Value(other))));
    EXPECT_TRUE(made.is_error);
    // The umlaut spelling is not taken as the library's "ae" spelling, but it is close enough to
    // list the Maerklin systems as the nearest.
    EXPECT_EQ(made.text, "no track system \"Märklin C\"; the nearest: Maerklin H0 C, Maerklin Z, Maerklin H0 K "
                         "(library_search without arguments lists every system)");
    // The refusal has to come before the file is created.
    EXPECT_FALSE(fs::exists(other));
    auto search = call("library_search", R"({"system":"Märklin C","query":"24188"})");
    EXPECT_TRUE(search.is_error);
    // Both tools must give the same text for the same unknown system.
    EXPECT_EQ(search.text, made.text);
    auto found = call("library_search", R"({"system":"Maerklin H0 C","query":"24188"})");
    ASSERT_FALSE(found.is_error) << found.text;
    EXPECT_EQ(found.value.find("count")->as_uint(), 1u);
}

TEST_F(FileModeAnswers, ErrorsNameTheEndTheCallerGave) {
    auto first = call("add_piece", R"({"part_no":"24188","x":500,"y":500})");
    ASSERT_FALSE(first.is_error) << first.text;
    // The second piece takes p1.B and becomes p2, which leaves p1.A and p2.B open. Every call
    // below names the taken p1.B.
    ASSERT_FALSE(call("add_piece", R"({"part_no":"24188","at":{"edge":"p1","end":"B"}})").is_error);
    const std::string taken = "p1.B is not an open end; its open end is p1.A";
    EXPECT_EQ(call("add_piece", R"({"part_no":"24188","at":{"edge":"p1","end":"B"}})").text, taken);
    EXPECT_EQ(call("connect_ends", R"({"a":{"edge":"p1","end":"B"},"b":{"edge":"p2","end":"B"}})").text, taken);
    // Here a is the open p2.B and the taken end is b, so the error has to name b and not simply
    // the first end.
    EXPECT_EQ(call("connect_ends", R"({"a":{"edge":"p2","end":"B"},"b":{"edge":"p1","end":"B"}})").text, taken);
    EXPECT_EQ(call("add_flex", R"({"from":{"edge":"p1","end":"B"},"x":900,"y":900})").text, taken);
    EXPECT_EQ(call("join", R"({"a":{"edge":"p2","end":"B"},"b":{"edge":"p1","end":"B"}})").text, taken);
}

TEST_F(FileModeAnswers, ARepeatedPieceListsEveryPieceLaid) {
    auto six = call("add_piece", R"({"part_no":"24188","count":6,"x":300,"y":300})");
    ASSERT_FALSE(six.is_error) << six.text;
    // The answer holds all six ids, not just that of the last piece laid.
    EXPECT_EQ(compact(*six.value.find("changed")), R"(["p1","p2","p3","p4","p5","p6"])");
    // A full circle of curves ends where it began: its headings are whole
    // numbers there, never "-0.0".
    auto circle = call("add_piece", R"({"part_no":"24330","count":12,"x":1200,"y":300,"heading":0})");
    ASSERT_FALSE(circle.is_error) << circle.text;
    // Twelve equal curves close a circle, 30 degrees each. Just the pieces of this call are
    // listed, not the six laid before.
    EXPECT_EQ(circle.value.find("changed")->as_array().size(), 12u);
    auto plan = call("plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    // The text is searched because -0.0 and 0.0 compare equal as numbers, so a check on the parsed
    // values would not see the sign.
    EXPECT_EQ(plan.text.find("-0.0"), std::string::npos) << plan.text;
}

TEST_F(FileModeAnswers, NothingToCutOnAFlatPlanWritesNoFile) {
    ASSERT_FALSE(call("apply_template", R"({"generator":"oval"})").is_error);
    auto s = call("substructure", R"({"pdf":"cut.pdf","svg":"cut.svg"})");
    // The call as a whole succeeds; the reason for not writing stands inside the entry of each
    // file asked for.
    ASSERT_FALSE(s.is_error) << s.text;
    const std::string nothing = "nothing needs a substructure (no raised or graded track, no frames): no file written";
    EXPECT_EQ(s.value.find("pdf")->find("error")->as_string(), nothing);
    EXPECT_EQ(s.value.find("svg")->find("error")->as_string(), nothing);
    // The file names were given without a folder, so the place to look is the folder of the plan.
    EXPECT_FALSE(fs::exists(dir_ / "cut.pdf"));
    EXPECT_FALSE(fs::exists(dir_ / "cut.svg"));
}

} // namespace
} // namespace cv::mcp
