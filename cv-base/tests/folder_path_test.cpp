#include "cv/base/folder_path.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cv/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A name counts by where it leads once "..", "." and links are resolved,
// never by how it is spelled.
TEST(FolderPath, ANameIsInsideByWhereItLeads) {
    cv::test::TempDir tmp("cv-folder-path");
    const fs::path plans = tmp / "plans";
    fs::create_directories(plans / "sub");
    fs::create_directories(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", plans / "out");
    fs::create_directory_symlink(plans / "sub", tmp / "into");

    struct Case {
        fs::path name;
        fs::path leads_to; // empty: refused
    };
    const Case cases[] = {
        {"rules.html", plans / "rules.html"},
        {"sub/cut.svg", plans / "sub" / "cut.svg"},
        {"sub/../rules.html", plans / "rules.html"},
        {"./sub/./cut.svg", plans / "sub" / "cut.svg"},
        {plans / "rules.html", plans / "rules.html"},
        {tmp / "into" / "cut.svg", plans / "sub" / "cut.svg"}, // a link from outside that leads in
        {"../rules.html", {}},
        {"sub/../../rules.html", {}},
        {tmp / "rules.html", {}},
        {"out/rules.html", {}}, // a link inside that leads out
        {".", {}},              // the folder is no file in it
        {plans, {}},
        {"new/", {}},
        {"", {}},
    };
    for (const fs::path &folder : {plans, fs::path(plans.string() + "/")})
        for (const Case &c : cases) {
            auto got = cv::path_inside_folder(folder, c.name);
            if (c.leads_to.empty())
                EXPECT_FALSE(got) << folder << " " << c.name << " -> " << got.value_or("");
            else
                EXPECT_EQ(got, fs::weakly_canonical(c.leads_to)) << folder << " " << c.name;
        }
}

} // namespace
