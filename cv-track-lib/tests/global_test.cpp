// The process's library with the user's files enabled. A process of its
// own: the global library is built once per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "cv/tracklib/library.hpp"

using namespace cv::tracklib;
namespace fs = std::filesystem;

TEST(TrackLibGlobal, UserFilesAreReadOnceWithMessages) {
    // The process id keeps runs that overlap out of each other's folders. Leftovers under the same
    // name are removed first, as a stray file would change the counts and messages below.
    const fs::path root = fs::path(::testing::TempDir()) / ("tracklib-global-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "extra");
    fs::create_directories(root / "config" / "packs" / "mine" / "track");
    // A new system that is fine, and one whose link cannot resolve.
    const std::string head = R"({"format_version": 1, "manufacturer": "", "gauge_mm": 16.5, "bed_mm": 30,
        "rails": 2, "profile": "p", )";
    std::ofstream(root / "extra" / "a.json") << head << R"("id": "own-a", "system": "Own A", "parts": []})";
    std::ofstream(root / "config" / "packs" / "mine" / "track" / "b.json")
        << head << R"("id": "own-b", "system": "Own B", "parts": [{"part_no": "1", "same_as": "x:1"}]})";
    // The variables and the switch must be set before the first call of `Library::global()`,
    // because the library is built then and not again. Setting them before the threads start also
    // keeps `setenv` from running alongside reads of the environment.
    setenv("CV_LIBRARY_DIR", (root / "extra").c_str(), 1);
    setenv("CV_CONFIG_DIR", (root / "config").c_str(), 1);
    enable_user_library();

    const std::size_t builtin = Library::parse_builtin().size();
    const Library *seen[4] = {};
    std::vector<std::thread> threads;
    // Four threads race for the first call. Each writes its own slot, and the slots are read only
    // after the joins, so no lock is needed. Equal addresses show that one library was built.
    for (auto &s : seen)
        threads.emplace_back([&s] { s = &Library::global(); });
    for (auto &t : threads)
        t.join();
    for (const Library *s : seen)
        EXPECT_EQ(s, &Library::global());

    const Library &lib = Library::global();
    // Only `own-a` counts. The pack's link to `x:1` has no target, so the pack is dropped with a
    // message.
    EXPECT_EQ(lib.systems().size(), builtin + 1);
    EXPECT_TRUE(lib.system("Own A"));
    EXPECT_FALSE(lib.system("Own B"));
    EXPECT_EQ(Library::messages(),
              (std::vector<std::string>{(root / "extra" / "a.json").string() +
                                            ": not a library file of this build, added",
                                        "pack mine left out: own-b: 1: same_as x:1: no file x"}));
    // Later changes are not seen.
    setenv("CV_LIBRARY_DIR", "/nowhere", 1);
    EXPECT_EQ(Library::global().systems().size(), builtin + 1);
    fs::remove_all(root);
}
