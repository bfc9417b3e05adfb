// The editors that hold a plan file, as a file-mode session finds them.
#include "cv/edit/editor_holds.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "cv/base/file_hold.hpp"
#include "cv/testing/temp_dir.hpp"

namespace cv::edit {
namespace {

TEST(EditorHolds, EachHeldPlaceNamesItsProcessAndLastAddress) {
    cv::test::TempDir dir("cv-editor-holds");
    const std::filesystem::path plan = dir.path() / "p.cv-layout.json";
    EXPECT_EQ(editor_lock(plan, 1), dir.path() / "p.cv-layout.json.autosave.lock");
    EXPECT_EQ(editor_lock(plan, 3), dir.path() / "p.cv-layout.json.3.autosave.lock");
    EXPECT_TRUE(editors_holding(plan).empty());

    auto first = FileHold::take(editor_lock(plan, 1));
    auto third = FileHold::take(editor_lock(plan, 3));
    ASSERT_TRUE(first && third);
    tell_editor_address(editor_lock(plan, 3), "0.0.0.0:7250");
    tell_editor_address(editor_lock(plan, 3), "127.0.0.1:7251");
    const std::vector<EditorHolder> expected{{::getpid(), std::nullopt},
                                             {::getpid(), "127.0.0.1:7251"}};
    EXPECT_EQ(editors_holding(plan), expected);

    // A place let go, its lock file gone with it, holds nobody.
    third.reset();
    EXPECT_EQ(editors_holding(plan).size(), 1u);
    // A lock file nobody holds (its editor crashed) names nobody.
    first.reset();
    std::ofstream(editor_lock(plan, 2)) << "4711\nlistening on 127.0.0.1:7250\n";
    EXPECT_TRUE(editors_holding(plan).empty());
}

} // namespace
} // namespace cv::edit
