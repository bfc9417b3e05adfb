// The command line as users meet it: exit statuses, help, version and the
// printed error of a failing subcommand.

#include <gtest/gtest.h>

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
        {{"serve", "--demo", "--port", "70000"}, 2, "--port"},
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
        {{"frobnicate"}, 2, "subcommand"},
        {{"run"}, 0, ""},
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
    Ran tl = run({"tracklib", "--help"}, dir.path());
    EXPECT_NE(tl.out.find("cv-track-lib/data"), std::string::npos);
    EXPECT_NE(tl.out.find("inputs TEXT ... REQUIRED"), std::string::npos) << tl.out;
    EXPECT_NE(tl.out.find("cv-sim tracklib [OPTIONS] inputs..."), std::string::npos) << tl.out;
    Ran recipe = run({"recipe", "--help"}, dir.path());
    EXPECT_EQ(recipe.out.find("cv_edit"), std::string::npos);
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
    // This build has no importers, and says so, in the error and in the help.
    Ran none = run({"import", "a.any", "--report", "--keep-edits", "earlier.cv-layout.json"}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Error: importing a.any\n\nCaused by:\n    no importer for anyrail plans in this build\n");
    EXPECT_EQ(none.out, "");
    EXPECT_FALSE(fs::exists(dir / "a.cv-layout.json"));
    Ran help = run({"import", "--help"}, dir.path());
    EXPECT_NE(help.out.find("This build has no importers of other programs' plans yet"), std::string::npos)
        << help.out;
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
