// `cv-sim tracklib` as users run it: library files the tests write (their
// texts scrambled with the tests' key, read by the program built with that
// key), system files written, merged, checked and loaded back through the
// track library; and the real program, which knows no key, refusing them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cv/testing/rm_writer.hpp"
#include "cv/tracklib/library.hpp"
#include "process.hpp"

namespace cv::program::test {
namespace {

using namespace cv::tracklib;
using namespace cv::tracklib::rmlib::test;

PartRecord drawn(std::string number, std::string description, Pose at = {}) {
    PartRecord p;
    p.number = number;
    p.description = std::move(description);
    p.elements = drawing_of(catalogue_part(number), at);
    return p;
}

// A turnout, a double slip, a curve and a turntable of one library.
std::string four_parts() {
    return library_file({drawn("24611", "Left turnout", Pose{{310, -45}, 127}),
                         drawn("24624", "Double slip"),
                         drawn("24130", "Curve R360 30°", Pose{{3, 4}, 0}),
                         drawn("74861", "Turntable", Pose{{500, 500}, 0})});
}

void write_file(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

Ran tracklib(std::vector<std::string> args, const TempDir &dir) {
    args.insert(args.begin(), "tracklib");
    return run(args, dir.path(), CV_SIM_TEST_KEY_PROGRAM);
}

SystemFile read_system(const fs::path &p) {
    auto s = SystemFile::from_json(slurp(p));
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : SystemFile{};
}

PartEntry *part(SystemFile &s, std::string_view part_no) {
    for (PartEntry &e : s.parts)
        if (e.part_no == part_no)
            return &e;
    return nullptr;
}

TEST(Tracklib, WithoutTheTextKeyNothingIsWritten) {
    TempDir dir;
    write_file(dir / "c.lib", four_parts());
    fs::create_directory(dir / "out");
    Ran r = run({"tracklib", "c.lib", "--out-dir", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: parsing c.lib\n\nCaused by:\n    library texts are scrambled with a "
                     "key this build does "
                     "not know (tag 207)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(Tracklib, WritesMergesAndChecks) {
    TempDir dir;
    write_file(dir / "c.lib", four_parts());
    fs::create_directory(dir / "out");
    const fs::path file = dir / "out" / "maerklin-h0-c.json";

    Ran first = tracklib({"c.lib", "--out-dir", "out"}, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "Maerklin H0 C: 4 parts -> out/maerklin-h0-c.json\n");
    const std::string written = slurp(file);
    EXPECT_EQ(written.back(), '\n');
    // The file stands as a library of its own.
    LoadedFiles loaded = Library::read_dir(dir / "out");
    ASSERT_EQ(loaded.files.size(), 1u);
    EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
    auto lib = Library::resolve({loaded.files[0].second});
    ASSERT_TRUE(lib.ok()) << lib.error().text();
    for (const char *no : {"24611", "24624"}) {
        auto found = lib->find_part("Maerklin H0 C", no);
        ASSERT_TRUE(found) << no;
        EXPECT_TRUE(found->def->same_geometry(catalogue_part(no))) << no;
        EXPECT_EQ(found->def->positions, catalogue_part(no).positions) << no;
    }
    EXPECT_EQ(lib->find_part("Maerklin H0 C", "74861")->def->kind, PartKind::Turntable);

    Ran again = tracklib({"c.lib", "--out-dir", "out"}, dir);
    EXPECT_EQ(again.out, "Maerklin H0 C: nothing to add\n");
    EXPECT_EQ(slurp(file), written);

    // A hand correction, a part that is not in the library and one taken out.
    SystemFile hand = read_system(file);
    std::get<SegArc>(part(hand, "24130")->def->roads[0].segs[0]).radius = 360.5;
    part(hand, "24130")->note = "measured";
    PartEntry own = *part(hand, "24130");
    own.part_no = "99999";
    hand.parts.push_back(own);
    std::erase_if(hand.parts, [](const PartEntry &e) { return e.part_no == "24624"; });
    write_file(file, hand.to_json() + "\n");
    const std::string corrected = slurp(file);

    Ran check = tracklib({"c.lib", "--out-dir", "out", "--check"}, dir);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "  maerklin-h0-c: 24130 differs from RailModeller (measured)\n"
                         "  maerklin-h0-c: not in the library yet: 24624\n");
    EXPECT_EQ(slurp(file), corrected);

    Ran add = tracklib({"c.lib", "--out-dir", "out"}, dir);
    EXPECT_EQ(add.out, "Maerklin H0 C: added 24624 -> out/maerklin-h0-c.json\n");
    SystemFile merged = read_system(file);
    EXPECT_EQ(merged.parts.back().part_no, "24624");
    EXPECT_EQ(*part(merged, "24130"), *part(hand, "24130"));
    EXPECT_TRUE(part(merged, "99999"));

    Ran replace = tracklib({"c.lib", "--out-dir", "out", "--replace"}, dir);
    EXPECT_EQ(replace.out, "Maerklin H0 C: 4 parts -> out/maerklin-h0-c.json\n");
    EXPECT_EQ(slurp(file), written);
    // Nothing is compared with a file that would be replaced.
    Ran both = tracklib({"c.lib", "--out-dir", "out", "--replace", "--check"}, dir);
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, "");
}

TEST(Tracklib, ExistingFilesThatCannotBeUsed) {
    TempDir dir;
    write_file(dir / "c.lib", four_parts());
    fs::create_directory(dir / "out");
    const fs::path file = dir / "out" / "maerklin-h0-c.json";

    // Not a system file: refused, and left as it is.
    write_file(file, "{\"id\": ");
    Ran bad = tracklib({"c.lib", "--out-dir", "out"}, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("Error: parsing out/maerklin-h0-c.json\n", 0), 0u) << bad.err;
    EXPECT_EQ(slurp(file), "{\"id\": ");

    // One that cannot be read is not taken for an absent one, unless the run
    // replaces it anyway.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    Ran unreadable = tracklib({"c.lib", "--out-dir", "out"}, dir);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "Error: reading out/maerklin-h0-c.json\n\nCaused by:\n    "
                              "out/maerklin-h0-c.json: not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(file));
    Ran replaced = tracklib({"c.lib", "--out-dir", "out", "--replace"}, dir);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(fs::is_regular_file(file));

    // The output folder is not made.
    Ran nowhere = tracklib({"c.lib", "--out-dir", "missing"}, dir);
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err.rfind("Error: writing missing/maerklin-h0-c.json\n", 0), 0u)
        << nowhere.err;
}

TEST(Tracklib, SystemsSharingAnIdAndNotes) {
    TempDir dir;
    PartRecord loose;
    loose.number = "x1";
    loose.library = "My Track";
    loose.description = "Loose rail";
    loose.elements = {straight_element(Pose{}, 50, false, false)};
    PartRecord buffer = loose;
    buffer.number = "x2";
    buffer.library = "my track";
    buffer.elements = {straight_element(Pose{}, 50, true, false)};
    write_file(dir / "a.lib", library_file({loose}));
    write_file(dir / "b.lib", library_file({buffer}));
    Ran r = tracklib({"a.lib", "b.lib", "--out-dir", "."}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The second library sees the file the first one wrote.
    EXPECT_EQ(r.out, "My Track: 1 parts -> ./my-track.json\n"
                     "My Track: added x2 -> ./my-track.json\n"
                     "  my-track: x1 not classified (Loose rail) the drawing does not resolve into "
                     "a track piece "
                     "(2 points, 1 roads: segments that do not meet); needs a manual definition\n");
    EXPECT_EQ(read_system(dir / "my-track.json").parts.size(), 2u);
}

} // namespace
} // namespace cv::program::test
