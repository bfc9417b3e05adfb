// Opening a session from a layout file with the trains file beside it.
#include "cv/edit/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

namespace fs = std::filesystem;

// The process id in the folder's name keeps test processes that run at the same time apart. Tests
// within one process get the same path one after another, so the destructor has to empty it for
// the next.
struct OpenDir {
    fs::path path = fs::temp_directory_path() / ("cv-edit-open-" + std::to_string(::getpid()));
    OpenDir() { fs::create_directories(path); }
    ~OpenDir() {
        // With an error code `remove_all` reports a failure there instead of throwing, and a throw
        // out of a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path layout(const std::string &name) {
        fs::path p = path / name;
        EXPECT_TRUE(save_layout_file(p, test::chain(2)).ok());
        return p;
    }
    void text(const std::string &name, const std::string &t) { std::ofstream(path / name) << t; }
};

TEST(EditSessionOpen, TakesTheTrainsFileBesideTheLayoutByItsName) {
    OpenDir d;
    TrainsFile trains;
    trains.vehicles.push_back(Vehicle{});
    trains.vehicles.back().id = "v1";
    // The trains name comes from the layout's: `.cv-layout.json` is replaced as a whole, else
    // `.json` is, and any other name is kept and extended. So `plan.txt` gives
    // `plan.txt.cv-trains.json`, not `plan.cv-trains.json`.
    const std::pair<std::string, std::string> names[] = {
        {"Station.cv-layout.json", "Station.cv-trains.json"},
        {"plan.json", "plan.cv-trains.json"},
        {"yard", "yard.cv-trains.json"},
        {"plan.txt", "plan.txt.cv-trains.json"},
    };
    for (const auto &[layout, train_name] : names) {
        fs::path p = d.layout(layout);
        ASSERT_TRUE(save_trains_file(d.path / train_name, trains).ok());
        auto s = EditSession::open(tracklib::Library::global(), p);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s->path(), p);
        EXPECT_EQ(s->trains_path(), d.path / train_name) << layout;
        EXPECT_EQ(s->trains().vehicles.size(), 1u);
        EXPECT_FALSE(s->dirty());
        EXPECT_EQ(s->undo_steps(), 0u);
    }
}

TEST(EditSessionOpen, TrainsThatAreMissingOrDoNotReadLeaveEmptyTrains) {
    OpenDir d;
    fs::path lonely = d.layout("a.cv-layout.json");
    fs::path broken = d.layout("b.cv-layout.json");
    // This file lies under the name the session looks for but holds a version that does not read.
    // The open still succeeds, with no trains path and default trains of version 1, just as when
    // the file is absent.
    d.text("b.cv-trains.json", R"({"format_version": 2})");
    for (const fs::path &p : {lonely, broken}) {
        auto s = EditSession::open(tracklib::Library::global(), p);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s->trains_path(), std::nullopt);
        EXPECT_EQ(s->trains().format_version, 1u);
        EXPECT_TRUE(s->trains().vehicles.empty());
    }
}

TEST(EditSessionOpen, ALayoutThatDoesNotOpenNamesThePathAndTheReason) {
    OpenDir d;
    d.text("v2.cv-layout.json", R"({"format_version": 2})");
    auto missing = EditSession::open(tracklib::Library::global(), d.path / "none.cv-layout.json");
    ASSERT_FALSE(missing.ok());
    // The comparison stops at `i/o: `, so the wording of the system's own reason after it stays
    // open.
    EXPECT_TRUE(missing.error().starts_with("cannot open " + (d.path / "none.cv-layout.json").string() + ": i/o: "))
        << missing.error();
    auto v2 = EditSession::open(tracklib::Library::global(), d.path / "v2.cv-layout.json");
    ASSERT_FALSE(v2.ok());
    EXPECT_EQ(v2.error(), "cannot open " + (d.path / "v2.cv-layout.json").string() +
                              ": unsupported format_version 2 (this build reads 1)");
}

} // namespace
} // namespace cv::edit
