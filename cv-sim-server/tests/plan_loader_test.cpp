/*
 * Imports small plan files through parse_import_specs, import_plan and import_plans, and checks
 * what comes back. Fake importers take the place of real format readers: one records the format,
 * name, bytes and companion text it was handed, the other returns a filled report. The checks then
 * compare the layout, the output path and the reports with the arguments given. Plans live in a
 * folder that is deleted at the end of a test, so a Folder has to outlive the imports that read
 * from it.
 */
#include "cv/server/plan_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace cv::server {
namespace {

namespace fs = std::filesystem;

// Imports every plan as one straight track; records what it was given.
class FakeImporters : public Importers {
public:
    // Mutable because import is const. Format, name and bytes go into one string, so a single
    // comparison such as "anyrail a A" checks them together and also shows how often the importer
    // ran.
    mutable std::vector<std::string> seen;
    // Overwritten by every call, also with nothing, so it tells about the last import alone.
    mutable std::optional<std::string> companion;
    Result<Imported> import(std::string_view format, std::string_view bytes, const std::optional<std::string> &c,
                            const std::string &name, const ImportOptions &) const override {
        seen.push_back(std::string(format) + " " + name + " " + std::string(bytes));
        companion = c;
        Imported out;
        out.layout.name = name;
        // Every plan has the same node id at the origin. Merged plans would clash without a
        // prefix, and a height offset can be read straight from pos.z.
        out.layout.nodes = {Node{"n1", {0, 0, 0}}};
        out.report.format_version = 3;
        return out;
    }
};

// The process id keeps test programs that run side by side apart. Two Folders alive in one process
// would share the directory, and the first to go would delete the other's files.
struct Folder {
    fs::path dir = fs::temp_directory_path() / ("cv-plans-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
    std::string file(const std::string &name, const std::string &bytes) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

// ASSERT cannot be used in a function that returns a value, so a parse failure is recorded and an
// empty list goes on, which import_plans answers with "no plan given".
std::vector<PlanSpec> specs(const std::vector<std::string> &args) {
    auto s = parse_import_specs(args);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : std::vector<PlanSpec>{};
}

TEST(PlanLoader, FormatByExtension) {
    struct Case {
        const char *path, *format;
    };
    // The extension is matched without regard to case, and one that is unknown or absent means
    // railmodeller. The dot in "dir.x/plan" belongs to the folder, and ".any" is a whole file
    // name, so neither counts as an extension.
    const Case cases[] = {{"a.TRA", "wintrack"}, {"b.AnY", "anyrail"}, {"c.xtc", "xtrackcad"},
                          {"d.layout", "railmodeller"}, {"e.zip", "railmodeller"}, {"dir.x/plan", "railmodeller"},
                          {".any", "railmodeller"}, {"p.scarm", "scarm"}, {"P.SCARM", "scarm"}};
    for (const Case &c : cases)
        EXPECT_EQ(format_for(c.path), c.format) << c.path;
}

TEST(PlanLoader, WithoutImportersEachReaderSaysSo) {
    Folder f;
    std::string path = f.file("yard.any", "bytes");
    auto r = import_plan(path, {}, Importers{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no importer for anyrail plans in this build");
    EXPECT_EQ(r.full_error().context, std::vector<std::string>{"importing " + path});
    // The error is the system's, not "no importer": the file is read before the importer is asked.
    auto missing = import_plan((f.dir / "none.tra").string(), {}, Importers{});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.full_error().context.size(), 1u);
}

TEST(PlanLoader, ScarmIsRefusedWithoutOpeningTheFile) {
    // The path does not exist, so an attempt to open it would give a different error than the one
    // expected below.
    auto r = import_plan("/nowhere/p.scarm", {}, FakeImporters{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("/nowhere/p.scarm: SCARM's author has chosen to encrypt its project files", 0), 0u);
    EXPECT_NE(r.error().find("encryption.\n\nYour plans belong to you"), std::string::npos);
    EXPECT_NE(r.error().find("(Settings \u2192 AI assistants)."), std::string::npos);
    // The message already begins with the path, so no "importing ..." context is added to it.
    EXPECT_TRUE(r.full_error().context.empty());
}

TEST(PlanLoader, OnePlanAloneOrMerged) {
    Folder f;
    FakeImporters imp;
    std::string a = f.file("a.any", "A"), b = f.file("b.any", "B");
    auto alone = import_plans(specs({a}), {}, imp);
    ASSERT_TRUE(alone.ok()) << alone.error();
    EXPECT_FALSE(alone->merge);
    EXPECT_EQ(alone->reports.size(), 1u);
    // The pair's label is empty for a plan imported alone; in a merge it is the plan's prefix, as
    // with "b" below.
    EXPECT_EQ(alone->reports[0].first, "");
    EXPECT_EQ(alone->output_path, (f.dir / "a.cv-layout.json").string());
    ASSERT_TRUE(alone->layout.source);
    EXPECT_EQ(*alone->layout.source, (SourceInfo{a, "anyrail", 3, "", 0}));
    EXPECT_EQ(imp.seen, std::vector<std::string>{"anyrail a A"});

    // An offset of 0 moves nothing, so the plan still counts as imported alone.
    auto zero = import_plans(specs({a + ":z=0"}), {}, imp);
    ASSERT_TRUE(zero.ok());
    EXPECT_FALSE(zero->merge);

    // The second plan's node n1 becomes b:n1 and its height 0 + 300 = 300; both names are joined
    // with "+" for the layout and the output file.
    auto merged = import_plans(specs({a, b + ":z=300"}), {}, imp);
    ASSERT_TRUE(merged.ok()) << merged.error();
    ASSERT_TRUE(merged->merge);
    EXPECT_EQ(merged->layout.name, "a+b");
    EXPECT_EQ(merged->output_path, (f.dir / "a+b.cv-layout.json").string());
    ASSERT_EQ(merged->layout.nodes.size(), 2u);
    EXPECT_EQ(merged->layout.nodes[1].id, "b:n1");
    EXPECT_EQ(merged->layout.nodes[1].pos.z, 300);
    EXPECT_EQ(merged->reports[1].first, "b");

    // A given name is enough to take the merge path, even with one plan.
    auto named = import_plans(specs({a + ":name=yard"}), {}, imp);
    ASSERT_TRUE(named.ok());
    EXPECT_TRUE(named->merge);
    EXPECT_EQ(named->layout.name, "yard");

    // The name replaces the default prefix b, which then collides with the prefix a that the first
    // plan gets from its file name.
    auto twice = import_plans(specs({a, b + ":name=a"}), {}, imp);
    EXPECT_EQ(twice.error(), "prefix a used twice");
    EXPECT_EQ(import_plans({}, {}, imp).error(), "no plan given");
    auto z = ImportSpec::parse("x.any:z=abc");
    EXPECT_EQ(z.error(), "bad height offset in x.any:z=abc");
}

// Reports what a real importer would; plan "b" names its format and itself.
class ReportingImporters : public Importers {
public:
    Result<Imported> import(std::string_view, std::string_view bytes, const std::optional<std::string> &,
                            const std::string &name, const ImportOptions &) const override {
        Imported out;
        out.layout.name = name;
        out.report.notes = {"note " + name};
        out.report.objects = 7;
        out.report.pieces = 5;
        out.report.ends_total = 10;
        out.report.ends_connected = 8;
        out.report.unknown = {{"S12", 3, "symbol (no track)"}};
        out.report.approximate = {{4, "24077"}};
        out.report.conflicts = {"two pieces at one place"};
        // The choice hangs on the file's content, not its name: the test writes "B" into b.any.
        if (bytes == "B") {
            out.report.format = "AnyRail 7";
            out.report.plan = "inner name";
        }
        return out;
    }
};

TEST(PlanLoader, ReportsCarryTheImportersFieldsAndThePlansNames) {
    Folder f;
    ReportingImporters imp;
    std::string a = f.file("a.any", "A"), b = f.file("b.any", "B"), c = f.file("c.tra", "C");
    auto merged = import_plans(specs({a, b, c + ":name=yard"}), {}, imp);
    ASSERT_TRUE(merged.ok()) << merged.error();
    ASSERT_EQ(merged->reports.size(), 3u);
    const ImportReport &first = merged->reports[0].second;
    EXPECT_EQ(first.plan, "a");
    EXPECT_EQ(first.format, "AnyRail"); // filled in: the importer left it empty
    EXPECT_EQ(first.notes, std::vector<std::string>{"note a"});
    EXPECT_EQ(first.objects, 7u);
    EXPECT_EQ(first.pieces, 5u);
    EXPECT_EQ(first.ends_total, 10u);
    EXPECT_EQ(first.ends_connected, 8u);
    EXPECT_EQ(first.unknown, (std::vector<UnknownObject>{{"S12", 3, "symbol (no track)"}}));
    EXPECT_EQ(first.approximate, (std::vector<ApproximatePiece>{{4, "24077"}}));
    EXPECT_EQ(first.conflicts, std::vector<std::string>{"two pieces at one place"});
    // The importer's own format stands; the plan's name is the loader's.
    EXPECT_EQ(merged->reports[1].second.format, "AnyRail 7");
    EXPECT_EQ(merged->reports[1].second.plan, "b");
    EXPECT_EQ(merged->reports[2].second.format, "WinTrack");
    EXPECT_EQ(merged->reports[2].second.plan, "yard");

    auto alone = import_plans(specs({b}), {}, imp);
    ASSERT_TRUE(alone.ok()) << alone.error();
    // Even the "inner name" the importer set for this plan is cleared here.
    EXPECT_EQ(alone->reports[0].second.plan, ""); // as the pair names it
    EXPECT_EQ(alone->reports[0].second.unknown.size(), 1u);
}

TEST(PlanLoader, WinTrackCompanionText) {
    Folder f;
    FakeImporters imp;
    std::string plan = f.file("w.tra", "W");
    // The length is given because the text holds NUL bytes, which would end a plain literal early.
    // The mark in front selects little-endian UTF-16, and the last two units are a surrogate pair
    // that must become one four-byte UTF-8 character.
    f.file("w.trs", std::string("\xFF\xFE") + std::string("G\0r\0\xFC\0\x3D\xD8\x82\xDE", 10));
    ASSERT_TRUE(import_plan(plan, {}, imp).ok());
    ASSERT_TRUE(imp.companion);
    EXPECT_EQ(*imp.companion, "Gr\xC3\xBC\xF0\x9F\x9A\x82");
    // The UTF-8 mark is dropped, and the stray byte becomes the replacement character U+FFFD
    // instead of failing the import.
    EXPECT_EQ(decode_companion("\xEF\xBB\xBFok\xFF"), "ok\xEF\xBF\xBD");
    // Big-endian this time, ending in half a surrogate pair, which also becomes U+FFFD.
    EXPECT_EQ(decode_companion(std::string("\xFE\xFF\0A\xD8\x00", 6)), "A\xEF\xBF\xBD");
    // With no mark and no valid UTF-8, the bytes are read as Windows-1252, where 80 is the euro
    // sign.
    EXPECT_EQ(decode_companion("\x80 \xE4"), "\xE2\x82\xAC \xC3\xA4");
    std::string other = f.file("v.tra", "V");
    // The companion is found with its extension in capitals too, although the plan's own is in
    // small letters.
    f.file("v.TRS", "caf\xE9");
    ASSERT_TRUE(import_plan(other, {}, imp).ok());
    EXPECT_EQ(imp.companion, "caf\xC3\xA9");
    // With no .trs beside it the importer is given nothing, which also clears the text left from
    // the plan before.
    std::string lone = f.file("u.tra", "U");
    ASSERT_TRUE(import_plan(lone, {}, imp).ok());
    EXPECT_FALSE(imp.companion);
}

} // namespace
} // namespace cv::server
