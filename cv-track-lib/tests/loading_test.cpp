// Building a library from a catalogue, an extra directory and packs: the
// merge rules, every load message and the fallback to the catalogue.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "cv/base/atomic_file.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "cv/tracklib/library.hpp"

using namespace cv::tracklib;
namespace fs = std::filesystem;

namespace {

const fs::path kData = CV_TEST_DATA;

std::string fixture(const char *name) { return cv::read_file(kData / "systems" / name).value(); }

std::vector<SystemFile> catalogue() {
    return {SystemFile::from_json(fixture("base.json")).value(),
            SystemFile::from_json(fixture("child.json")).value()};
}

// A system file of id `id` with straight parts of the given numbers and lengths.
std::string system_text(const std::string &id, const std::string &name,
                        std::vector<std::pair<std::string, double>> parts,
                        const std::string &extra = "") {
    // Nothing is escaped here, so id, name and part numbers must already be fit for a JSON string.
    // Text in extra lands between two members and has to end with its own comma.
    std::string out = R"({"format_version": 1, "id": ")" + id + R"(", "system": ")" + name +
                      R"(", "manufacturer": "X", "gauge_mm": 16.5, "bed_mm": 30, "rails": 2, "profile": "x", )" +
                      extra + R"("parts": [)";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto len = std::to_string(parts[i].second);
        // The std::string around the raw literal is needed: without it the conditional's pointer
        // would be added to another pointer, which does not compile.
        out += (i ? ", " : "") + std::string(R"({"part_no": ")") + parts[i].first +
               R"(", "def": {"kind": "track", "points": [[0, 0, 180, true], [)" + len +
               R"(, 0, 0, true]], "roads": [["straight", 0, 1, [{"straight": [)" + len + "]}]]]}}";
    }
    return out + "]}";
}

std::string json_of_entry(const PartEntry &e) { return cv::json::to_text(e, false); }

class TrackLibLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart, and the test name
        // keeps the tests of one process apart.
        root_ = fs::path(::testing::TempDir()) /
                ("tracklib-" + std::to_string(getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path put(const fs::path &rel, const std::string &text) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    std::pair<Library, std::vector<std::string>> build(bool extra = true, bool config = true) {
        std::optional<fs::path> e, c;
        if (extra)
            e = root_ / "extra";
        if (config)
            c = root_ / "config";
        return Library::build_from(catalogue(), e, c);
    }

    fs::path root_;
};

} // namespace

TEST_F(TrackLibLoading, NothingExtra) {
    auto [lib, msgs] = build();
    EXPECT_TRUE(msgs.empty());
    ASSERT_EQ(lib.systems().size(), 2u);
    EXPECT_EQ(lib.systems()[0].id, "base");
    EXPECT_EQ(lib.find_part("Child H0", "C100")->def_system->id, "base");
    EXPECT_EQ(lib.height_mm("Child H0"), 8.0);
}

TEST_F(TrackLibLoading, ExtraDirectory) {
    put("extra/a.json", system_text("base", "Base replaced", {{"100", 10}}));
    // The upper-case extension keeps this file from being read: its broken content causes no
    // message below.
    put("extra/b.JSON", "not even json");
    put("extra/c.json", system_text("new", "New", {{"n", 10}}));
    put("extra/d.json", system_text("new", "New again", {{"n", 20}}));
    put("extra/e.json", "{\"format_version\": 1,}");
    fs::create_directories(root_ / "extra" / "f.json");
    put("extra/g.json", std::string("\xFF\xFE"));
    auto [lib, msgs] = build();
    const std::string dir = (root_ / "extra").string();
    // Files that cannot be read or parsed are reported first, in name order, and the merge result
    // follows. The four messages are for e, f, g and then c.
    ASSERT_EQ(msgs.size(), 4u) << ::testing::PrintToString(msgs);
    EXPECT_EQ(msgs[0].rfind(dir + "/e.json: ", 0), 0u) << msgs[0];
    EXPECT_NE(msgs[0].find(" at line 1 column "), std::string::npos) << msgs[0];
    EXPECT_EQ(msgs[1], dir + "/f.json: Is a directory");
    EXPECT_EQ(msgs[2], dir + "/g.json: stream did not contain valid UTF-8");
    // The message names c.json, the first file to bring the id, although d.json supplies the
    // content in the end and gets no message.
    EXPECT_EQ(msgs[3], dir + "/c.json: not a library file of this build, added");
    ASSERT_EQ(lib.systems().size(), 3u);
    EXPECT_EQ(lib.systems()[0].system, "Base replaced"); // same place, no message
    EXPECT_EQ(lib.systems()[2].system, "New again");     // the second replaces the first
}

TEST_F(TrackLibLoading, PacksMergeParts) {
    // Identical entry: no message; changed entry: a message; new entry: appended.
    auto base = SystemFile::from_json(fixture("base.json")).value();
    std::string same_entry = json_of_entry(base.parts[0]);
    put("config/packs/p1/manifest.json", R"({"name": "Pack One", "version": "2"})");
    put("config/packs/p1/track/x.json",
        system_text("base", "Ignored name", {{"W15", 50}, {"NEW", 30}}, "\"scale\": \"N\", "));
    put("config/packs/p2/manifest.json", R"({"name": ""})");
    put("config/packs/p2/track/y.json", system_text("fresh", "Fresh", {{"f", 10}}));
    std::string p3 = system_text("base", "B", {});
    // The search text is 10 characters long, so the entry goes right behind the opening bracket.
    // The parts list is empty, which is why no comma is needed.
    p3.insert(p3.find("\"parts\": [") + 10, same_entry);
    put("config/packs/p3/track/z.json", p3);
    auto [lib, msgs] = build(false);
    // Just the changed W15 is reported, under the manifest's name and not the directory p1. The
    // added part NEW and the added system fresh pass without a message.
    EXPECT_EQ(msgs, (std::vector<std::string>{"Pack One changes base:W15"}));
    const SystemFile &b = lib.systems()[0];
    // For a system that is already there the pack contributes parts alone: its name and its scale
    // N are dropped.
    EXPECT_EQ(b.system, "Base H0");
    EXPECT_EQ(b.scale, "H0");
    ASSERT_EQ(b.parts.size(), 3u);
    EXPECT_EQ(b.parts[1].part_no, "W15");
    EXPECT_EQ(b.parts[1].def->kind, PartKind::Track);
    EXPECT_EQ(b.parts[2].part_no, "NEW");
    EXPECT_EQ(lib.systems().back().id, "fresh");
}

// Two kinds of failure are told apart. A file that does not parse costs its pack just that file,
// while a pack whose files parse but do not resolve is dropped with all its files.
TEST_F(TrackLibLoading, BrokenPackIsLeftOutWhole) {
    put("config/packs/a-bad/track/x.json", system_text("base", "B", {{"W15", 50}, {"100", 50}}, "") +
                                               "");
    put("config/packs/a-bad/track/y.json", system_text("worse", "W", {}, "\"based_on\": \"none\", "));
    put("config/packs/b-good/track/x.json", system_text("base", "B", {{"100", 70}}));
    put("config/packs/b-good/track/bad.json", "[");
    auto [lib, msgs] = build(false);
    ASSERT_EQ(msgs.size(), 3u) << ::testing::PrintToString(msgs);
    // Packs are read before they are merged, so the parse error of b-good precedes the message
    // about a-bad, which sorts earlier.
    EXPECT_EQ(msgs[0].rfind((root_ / "config/packs/b-good/track/bad.json").string() + ": ", 0), 0u);
    EXPECT_EQ(msgs[1], "pack a-bad left out: worse: based_on none is not a library file");
    EXPECT_EQ(msgs[2], "b-good changes base:100");
    EXPECT_EQ(lib.systems()[0].parts[0].def->points[1].x, 70);
    EXPECT_EQ(lib.systems()[0].parts[1].def->kind, PartKind::Turnout); // a-bad's change is gone
    EXPECT_EQ(lib.systems().size(), 2u);
}

TEST_F(TrackLibLoading, InvalidExtraFallsBackToCatalogue) {
    // The first 22 characters are the opening brace and the member for format version 1 with its
    // comma and space. Cutting them leaves the 3 from extra as the file's single format_version.
    put("extra/x.json", system_text("x", "X", {{"1", 10}}, "\"format_version\": 3, ").replace(0, 22, "{"));
    put("config/packs/p/track/y.json", system_text("y", "Y", {}));
    auto [lib, msgs] = build();
    ASSERT_EQ(msgs.size(), 3u) << ::testing::PrintToString(msgs);
    // Pack p has no error of its own. It is checked together with the library as it stands, which
    // already holds the broken x, so it fails with the message of x.
    EXPECT_EQ(msgs[1], "pack p left out: x: format_version 3 (expected 1)");
    EXPECT_EQ(msgs[2], "library files invalid, using the built-in library: x: format_version 3 (expected 1)");
    ASSERT_EQ(lib.systems().size(), 2u);
    EXPECT_EQ(lib.systems(), catalogue());
}

// Packs come back in directory name order, a before b, although b is written first. The plain file
// beside them is skipped, and a manifest that does not parse makes the label fall back to the
// directory name.
TEST_F(TrackLibLoading, ReadPacksKeepsEmptyPacksAndManifests) {
    put("packs/b/manifest.json", R"({"name": "Named", "licence": "MIT"})");
    put("packs/a/manifest.json", "{ broken");
    put("packs/a/track/x.json", system_text("x", "X", {}));
    put("packs/file.txt", "not a pack");
    auto [packs, msgs] = Library::read_packs(root_ / "packs");
    EXPECT_TRUE(msgs.empty());
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(pack_label(packs[0]), "a");
    EXPECT_EQ(packs[0].files.size(), 1u);
    EXPECT_EQ(packs[1].manifest, (Manifest{"Named", "", "", "MIT"}));
    EXPECT_TRUE(packs[1].files.empty());
    EXPECT_EQ(pack_label(packs[1]), "Named");
    Pack odd;
    // The byte FF cannot occur in UTF-8, so the label must show U+FFFD, the bytes EF BF BD, in its
    // place. The label uses just the last path component.
    odd.directory = "packs/\xFFx";
    EXPECT_EQ(pack_label(odd), "\xEF\xBF\xBDx");
    EXPECT_TRUE(Library::read_dir(root_ / "missing").files.empty());
}

TEST(TrackLibConfigDir, Environment) {
    // A null old value means the variable was not set. It has to be unset again, because
    // config_dir treats an empty CV_CONFIG_DIR as a set one.
    auto restore = [](const char *name, const char *old) {
        if (old)
            setenv(name, old, 1);
        else
            unsetenv(name);
    };
    const char *names[] = {"CV_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char *v = std::getenv(names[i]))
            saved[i] = v;

    setenv("CV_CONFIG_DIR", "", 1);
    EXPECT_EQ(config_dir(), fs::path(""));
    unsetenv("CV_CONFIG_DIR");
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(config_dir(), fs::path("/xdg/Corvane"));
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(config_dir(), fs::path("/home/u/.config/Corvane"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(config_dir(), std::nullopt);

    for (int i = 0; i < 3; ++i)
        restore(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(TrackLibBuiltin, CatalogueParses) {
    auto files = Library::parse_builtin();
    ASSERT_FALSE(files.empty());
    // The order is that of the file names, not of the bare ids: a sorts before a-b, but a-b.json
    // sorts before a.json because '-' is less than '.'. The strict comparison also rules out equal
    // neighbours.
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_LT(files[i - 1].id + ".json", files[i].id + ".json");
}

// One object serves the whole process. The test holds only while nothing earlier in the same
// process has built the library with the user library enabled.
TEST(TrackLibBuiltin, GlobalWithoutUserLibraryIsTheCatalogue) {
    const Library &lib = Library::global();
    EXPECT_EQ(&lib, &Library::global());
    EXPECT_EQ(lib.systems().size(), Library::parse_builtin().size());
    EXPECT_TRUE(Library::messages().empty());
    enable_user_library(); // too late: no effect on the built library
    EXPECT_EQ(&lib, &Library::global());
    EXPECT_TRUE(Library::messages().empty());
}

TEST(TrackLibBuiltin, CatalogueFrame) {
    const Library &lib = Library::global();
    // An exact count, so it has to change with each system added to or removed from the catalogue.
    ASSERT_EQ(lib.systems().size(), 72u);
    EXPECT_EQ(lib.systems().front().id, "arnold-n");
    EXPECT_EQ(lib.systems().back().id, "viessmann-carmotion-h0");
    EXPECT_EQ(lib.height_mm("Trix H0 C"), 11.0);
    EXPECT_EQ(lib.height_mm("Maerklin H0 K"), 5.5);
    EXPECT_EQ(lib.height_mm("Car system H0"), 0.0);
    EXPECT_EQ(lib.height_mm("Roco N"), 11.0);
    EXPECT_EQ(lib.system_known_as("anyrail", "NAR1995")->id, "arnold-n");
    EXPECT_EQ(lib.system_known_as("wintrack", "KGleis")->id, "maerklin-h0-k");
    // Every built-in file survives writing and reading back.
    for (const SystemFile &f : Library::parse_builtin()) {
        auto back = SystemFile::from_json(f.to_json());
        ASSERT_TRUE(back.ok()) << f.id << ": " << back.error();
        EXPECT_TRUE(*back == f) << f.id;
    }
}
