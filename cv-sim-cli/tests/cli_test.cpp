// The command line as users meet it: exit statuses, help, version and the
// printed error of a failing subcommand.

#include <gtest/gtest.h>

#include "cv/server/plan_loader.hpp"
#include "process.hpp"

namespace cv::program::test {
namespace {

TEST(CommandLine, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_has; // on standard error
    };
    const Case cases[] = {
        {{}, 2, "Subcommands:"},
        {{"--help"}, 0, ""},
        {{"serve", "--help"}, 0, ""},
        {{"help", "run"}, 0, ""},
        {{"serve", "--demo", "--port", "70000"}, 2, "'70000' is not a port number: ports run from 0 to 65535"},
        {{"serve", "--demo", "--port", "99999"}, 2, "'99999' is not a port number: ports run from 0 to 65535"},
        {{"serve", "--demo", "--time-factor", "fast"}, 2, "--time-factor: 'fast' is not a number"},
        {{"import", "a.any", "--tolerance", "5mm"}, 2, "'5mm' is not a number"},
        {{"serve", "--demo", "--seed", "-1"}, 2, "--seed"},
        {{"serve", "--demo", "--seed", "18446744073709551616"}, 2, "'18446744073709551616' is above 18446744073709551615"},
        {{"serve", "--demo", "--seed", "0099999999999999999999"}, 2, "--seed"},
        {{"serve", "--demo", "--port", "99999999999999999999"}, 2, "--port"},
        {{"serve", "--demo", "--port", "-1"}, 2, "--port"},
        {{"serve"}, 2, "--layout"},
        {{"serve", "--demo", "--time-factor", "-0.5"}, 2, "--time-factor"},
        {{"serve", "--demo", "--time-factor", "inf"}, 2, "--time-factor"},
        {{"serve", "--demo", "--time-factor", "nan"}, 2, "--time-factor"},
        {{"serve", "--demo", "--demo"}, 2, "--demo"},
        {{"serve", "--demo", "--bind", "a", "--bind", "b"}, 2, "--bind"},
        {{"ov-update", "t.json"}, 2, "--ov"},
        {{"import"}, 2, "inputs"},
        {{"frobnicate"}, 2,
         "error: 'frobnicate' is not a subcommand of cv-sim; the subcommands are import, recipe, tracklib, check, "
         "ov-update, run, demo, serve, help\n\nUsage: cv-sim"},
        {{"--frobnicate"}, 2, "cv-sim has no option --frobnicate before its subcommand (one of import, "},
        {{"run"}, 0, ""}, // says so on standard output: below
        {{"tracklib"}, 2, "cv-sim tracklib [OPTIONS] inputs..."},
        {{"check", "l.json"}, 1, "Error: reading l.json"},
        {{"ov-update", "t.json", "--ov", "o.json"}, 1, "Error: reading o.json: "},
        {{"tracklib", "a.lib"}, 1, "Error: reading a.lib\n"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        Ran r = run(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << shown << "\n" << r.err;
        // The parser's own words for a value it cannot take are not shown.
        EXPECT_EQ(r.err.find("Could not convert"), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.err.find("A subcommand is required"), std::string::npos) << shown << "\n" << r.err;
        if (c.status == 0 && !c.args.empty() && c.args.back().find("help") != std::string::npos) {
            EXPECT_NE(r.out.find("Usage"), std::string::npos) << shown;
        }
    }
}

TEST(CommandLine, VersionAndHelpText) {
    TempDir dir;
    for (const char *flag : {"--version", "-V"}) {
        Ran r = run({flag}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "cv-sim 0.2.0\n");
    }
    Ran help = run({"--help"}, dir.path());
    EXPECT_NE(help.out.find("Corvane simulator (headless)"), std::string::npos);
    // The subcommands in their order.
    std::size_t at = 0;
    for (const char *sub : {"import ", "recipe ", "tracklib ", "check ", "ov-update ", "run ", "demo ", "serve "}) {
        std::size_t found = help.out.find(std::string("  ") + sub, at);
        ASSERT_NE(found, std::string::npos) << sub;
        at = found;
    }
    Ran serve = run({"serve", "--help"}, dir.path());
    for (const char *text : {"--lan-controllers", "7250", "127.0.0.1", "--power-on"})
        EXPECT_NE(serve.out.find(text), std::string::npos) << text;
    // Files land in the working folder by default, never in a source tree.
    Ran tl = run({"tracklib", "--help"}, dir.path());
    EXPECT_EQ(tl.out.find("cv-track-lib"), std::string::npos) << tl.out;
    EXPECT_NE(tl.out.find("--out-dir TEXT=. "), std::string::npos) << tl.out;
    EXPECT_NE(tl.out.find("inputs TEXT ... REQUIRED"), std::string::npos) << tl.out;
    EXPECT_NE(tl.out.find("cv-sim tracklib [OPTIONS] inputs..."), std::string::npos) << tl.out;
    Ran recipe = run({"recipe", "--help"}, dir.path());
    EXPECT_EQ(recipe.out.find("cv_edit"), std::string::npos);
    // Where the two file formats of one's own are described.
    for (const char *sub : {"recipe", "run"}) {
        Ran r = run({sub, "--help"}, dir.path());
        EXPECT_NE(r.out.find("described in the README (\"Recipes and scenarios\"), installed as "
                             "share/doc/corvane/README.md"),
                  std::string::npos)
            << r.out;
    }
}

// With no importer in the build, the import's options are listed apart,
// under a heading that says they are unused, and the plans stay first.
TEST(CommandLine, ImportHelpSetsTheUnusedOptionsApart) {
    TempDir dir;
    Ran r = run({"import", "--help"}, dir.path());
    ASSERT_EQ(r.status, 0);
    const std::size_t plans = r.out.find("\nPositionals:\n  inputs ");
    const std::size_t unused = r.out.find("\nOptions of an import (unused: no importer is in this build):\n");
    ASSERT_NE(plans, std::string::npos) << r.out;
    ASSERT_NE(unused, std::string::npos) << r.out;
    for (const char *option : {"-o,--output", "--report", "--svg", "--labels", "--tolerance", "--keep-edits",
                               "--force"}) {
        const std::size_t at = r.out.find(std::string("\n  ") + option);
        EXPECT_NE(at, std::string::npos) << option << "\n" << r.out;
        EXPECT_GT(at, unused) << option << "\n" << r.out;
    }
    EXPECT_LT(plans, unused);
}

// Each help line of an argument goes on past its name, type and default.
TEST(CommandLine, EveryArgumentHasAHelpText) {
    TempDir dir;
    const std::regex described("^  \\S.*\\S {2,}\\S.*$");
    for (const char *sub : {"import", "recipe", "tracklib", "check", "ov-update", "run", "demo", "serve"}) {
        Ran r = run({sub, "--help"}, dir.path());
        ASSERT_EQ(r.status, 0) << sub;
        std::istringstream lines(r.out);
        bool in_list = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != ' ' && line.ends_with(":")) { // "Options:", a group's heading
                in_list = true;
                continue;
            }
            if (line.empty()) {
                in_list = false;
                continue;
            }
            if (in_list) {
                EXPECT_TRUE(std::regex_match(line, described)) << sub << ": '" << line << "'";
            }
        }
    }
}

TEST(CommandLine, ImportReachesThePlanLoader) {
    TempDir dir;
    std::ofstream(dir / "a.any") << "plan";
    std::ofstream(dir / "b.scarm") << "plan";
    Ran bad_z = run({"import", "a.any:z=abc"}, dir.path());
    EXPECT_EQ(bad_z.status, 1);
    EXPECT_EQ(bad_z.err, "Error: bad height offset in a.any:z=abc\n");
    for (const char *plan : {"a.any", "b.scarm", "a.any:name=left"}) {
        Ran r = run({"import", plan}, dir.path());
        EXPECT_EQ(r.status, 1) << plan;
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    }
    // SCARM's refusal keeps its paragraphs.
    Ran scarm = run({"import", "p.scarm"}, dir.path());
    EXPECT_EQ(scarm.status, 1);
    EXPECT_TRUE(scarm.err.starts_with("Error: p.scarm: SCARM's author has chosen to encrypt its project files"))
        << scarm.err;
    EXPECT_NE(scarm.err.find("encryption.\n\n    Your plans belong to you"), std::string::npos) << scarm.err;
    EXPECT_EQ(scarm.err.find("\\n"), std::string::npos) << scarm.err;
    // This build has no importers, and says so, in the error and in the help.
    Ran none = run({"import", "a.any", "--report", "--keep-edits", "earlier.cv-layout.json"}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Error: importing a.any\n\nCaused by:\n    no importer for anyrail plans in this build\n");
    EXPECT_EQ(none.out, "");
    EXPECT_FALSE(fs::exists(dir / "a.cv-layout.json"));
    // Said once, in the words the editor's help uses too.
    Ran help = run({"import", "--help"}, dir.path());
    const std::size_t said = help.out.find(server::kImportFormatsHelp);
    ASSERT_NE(said, std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("no importers", said + server::kImportFormatsHelp.size()), std::string::npos) << help.out;
}

TEST(CommandLine, RunWithoutScenariosSaysNothingRan) {
    TempDir dir;
    Ran r = run({"run"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "nothing ran: no scenario files were given\n");
}

TEST(CommandLine, HandlerErrorsPrintTheirCauses) {
    TempDir dir;
    Ran r = run({"serve", "--layout", "missing.cv-layout.json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: reading missing.cv-layout.json\n\nCaused by:\n    i/o: missing.cv-layout.json: "),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace cv::program::test
