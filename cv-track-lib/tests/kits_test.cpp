/*
 * Checks how building kits are read, written, measured, looked up and stored. The first tests work
 * on single kit files and kits held in memory. The later ones go through a catalogue that puts
 * built-in files ahead of those in the `kits` folder of a temporary settings folder. Kits the user
 * adds go into `own-h0.json` there, with their models beside it under `own`, and lookups see them
 * at once. Files put there by other means are seen only after the cached list is dropped. The last
 * test uses the process-wide catalogue, so its settings folder must be set before the first call.
 */
#include "cv/tracklib/kits.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "cv/base/atomic_file.hpp"
#include "cv/testing/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using cv::tracklib::Kit;
using cv::tracklib::KitCatalogue;
using cv::tracklib::KitFile;

// Uses EXPECT because ASSERT needs a function that returns void. An unreadable file is recorded as
// a failure and yields an empty string.
std::string fixture(const std::string &name) {
    auto text = cv::read_file(fs::path(CV_TEST_DATA) / "kits" / name);
    EXPECT_TRUE(text.ok());
    return text.ok() ? *text : std::string();
}

using cv::test::TempDir;

// Creates the parent folders and replaces any earlier content. The stream is a temporary that
// closes at the end of the statement, so the bytes can be read back right after the call.
void put(const fs::path &p, const std::string &text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The footprint is a lopsided triangle, so a wrong turn or mirror shows up in its corners. The
// optional fields stay unset, which lets a test set just the one it is about.
Kit small_kit(std::string part_no) {
    Kit k;
    k.part_no = std::move(part_no);
    k.name = "Schuppen";
    k.size_mm = {10, 20, 30};
    k.footprint = {{-5, -10}, {5, -10}, {5, 10}};
    return k;
}

// The name carries no `.glb`, followed by the model bytes and the preview bytes. The array is
// static and so outlives every catalogue built on it.
const cv::tracklib::BuiltinModel kModels[] = {{"db/km-post", "GLB-KM", "PNG-KM"}};

// The order of the members matters: `texts` holds views into `a` and `b`, and members are
// initialised in the order they are declared, so both strings must come first.
struct Catalogue {
    std::string a = fixture("builtin_a.json"), b = fixture("builtin_b.json");
    std::string_view texts[2] = {a, b};
    std::unique_ptr<KitCatalogue> cat;
    explicit Catalogue(std::optional<fs::path> config) {
        auto builtin = KitCatalogue::read_builtin(texts);
        EXPECT_TRUE(builtin.ok()) << builtin.error();
        cat = std::make_unique<KitCatalogue>(std::move(builtin).value(), kModels, std::move(config));
    }
    KitCatalogue *operator->() { return cat.get(); }
};

TEST(KitFile, ReadsMinimalKitWithDefaults) {
    // A null `radius_mm` reads as unset, and the unknown member `extra` is skipped with everything
    // nested in it. An empty footprint is accepted, though the key itself is required.
    auto f = KitFile::from_json(R"({"maker": "X", "scale": "H0", "kits": [
        {"part_no": "1", "name": "n", "size_mm": [1, 2, 3], "footprint": [], "radius_mm": null,
         "extra": {"deep": [1, {"x": null}]}}]})");
    ASSERT_TRUE(f.ok()) << f.error();
    const Kit &k = f->kits.at(0);
    EXPECT_EQ(k.size_mm, (std::array<double, 3>{1, 2, 3}));
    EXPECT_TRUE(k.footprint.empty());
    EXPECT_TRUE(k.name_en.empty());
    EXPECT_FALSE(k.radius_mm || k.model || k.made_from || k.made_to || k.made_for);
    EXPECT_TRUE(k.animation.empty() && k.lamps.empty());
}

TEST(KitFile, ReadErrors) {
    auto kit = [](const std::string &members) {
        return R"({"maker": "X", "scale": "H0", "kits": [{"part_no": "1", "name": "n", )" + members + "}]}";
    };
    // The two required members that `kit` does not supply, kept apart so that a case can leave one
    // out or damage it.
    const std::string fp = R"("size_mm": [1, 2, 3], "footprint": [])";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {kit(R"("size_mm": [1, 2, 3])"), "missing field `footprint` at line 1 column 90"},
        {kit(fp + R"(, "name_en": null)"), "invalid type: null, expected a string at line 1 column 123"},
        {kit(R"("size_mm": [1, 2], "footprint": [])"), "invalid length 2, expected an array of length 3 at line 1 column 86"},
        {kit(R"("size_mm": [1, 2, 3, 4], "footprint": [])"), "trailing characters at line 1 column 91"},
        {kit(R"("size_mm": [1, 2, 3], "footprint": [[1, 2, 3]])"), "trailing characters at line 1 column 113"},
        {kit(fp + R"(, "made_from": -1)"), "invalid value: integer `-1`, expected u32 at line 1 column 123"},
        {kit(fp + R"(, "made_to": 1.5)"), "invalid type: floating point `1.5`, expected u32 at line 1 column 122"},
        {kit(fp + R"(, "made_to": 4294967296)"), "invalid value: integer `4294967296`, expected u32 at line 1 column 129"},
        {kit(fp + R"(, "name": "again")"), "duplicate field `name` at line 1 column 114"},
        {kit(fp + R"(, "lamps": [{"node": "a", "material": "m", "color": [1, 1, 1], "lamp": "l"}])"),
         "missing field `colour` at line 1 column 181"},
        {R"({"maker": "X", "scale": "H0", "kits": [["1", "n"]]})",
         "invalid length 4, expected struct Kit with 17 elements at line 1 column 49"},
        {R"({"maker": "X", "scale": "H0", "kits": [5]})", "invalid type: integer `5`, expected struct Kit at line 1 column 40"},
        {R"({"maker": "X", "scale": "H0"})", "missing field `kits` at line 1 column 29"},
        {R"({"maker": "X", "scale": "H0", "kits": []} x)", "trailing characters at line 1 column 43"},
    };
    for (const auto &c : cases) {
        auto f = KitFile::from_json(c.text);
        ASSERT_FALSE(f.ok()) << c.text;
        EXPECT_EQ(f.error(), c.error) << c.text;
    }
}

TEST(KitFile, AnglesKeepLaterKeyAndPositionalKit) {
    // The kit is given by position, with the radius as its eighth element, and ends after the
    // animations. `angles` is a map, so the repeated key `Sh0` keeps its later value 45, where a
    // repeated struct field would be an error.
    auto f = KitFile::from_json(R"(["X", "H0", [["1", "n", "", "", [1, 2, 3], [], "", 360,
        null, "", "", [{"node": "d", "axis": "face", "angles": {"Sh0": 0, "Sh0": 45}}]]]])");
    ASSERT_TRUE(f.ok()) << f.error();
    const Kit &k = f->kits.at(0);
    EXPECT_EQ(k.radius_mm, 360.0);
    EXPECT_EQ(k.animation.at(0).angles.at("Sh0"), 45.0);
}

TEST(KitFile, WritesFixedFormAndReadsBack) {
    KitFile file{"Own", "H0", {small_kit("p1")}};
    file.kits[0].made_for = 87;
    file.kits[0].made_from = 1990;
    auto text = file.to_pretty_json();
    ASSERT_TRUE(text.ok());
    // The exact text matters, as it is the form in which own kits are stored. Sizes keep a decimal
    // point even when whole, the year does not, and unset or empty fields are left out.
    // `made_from` comes before `made_for` although it was set after it: the order is that of the
    // fields.
    EXPECT_EQ(*text, R"({
  "maker": "Own",
  "scale": "H0",
  "kits": [
    {
      "part_no": "p1",
      "name": "Schuppen",
      "size_mm": [
        10.0,
        20.0,
        30.0
      ],
      "footprint": [
        [
          -5.0,
          -10.0
        ],
        [
          5.0,
          -10.0
        ],
        [
          5.0,
          10.0
        ]
      ],
      "made_from": 1990,
      "made_for": 87.0
    }
  ]
})");
    EXPECT_EQ(KitFile::from_json(*text).value(), file);

    KitFile empty{"Own", "H0", {}};
    // An empty kit list is still written, since `kits` is required on reading.
    EXPECT_EQ(empty.to_pretty_json().value(), "{\n  \"maker\": \"Own\",\n  \"scale\": \"H0\",\n  \"kits\": []\n}");

    KitFile full = KitFile::from_json(fixture("builtin_b.json")).value();
    EXPECT_EQ(KitFile::from_json(full.to_pretty_json().value()).value(), full);

    // JSON has no way to write infinity, so the writer fails and names the maker and the key, and
    // no text is produced that could not be read back.
    file.kits[0].size_mm[1] = std::numeric_limits<double>::infinity();
    auto bad = file.to_pretty_json();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "kit file Own: Kit key `size_mm` holds a number that is not finite");
}

TEST(Kit, ScaledSizeAndPlacedFootprint) {
    Kit k = small_kit("p");
    // Without `made_for` the size is returned as it stands. Zero on either side does the same, so
    // there is no division by zero and no kit shrunk to nothing.
    EXPECT_EQ(k.scaled_size(160), k.size_mm);
    k.made_for = 0;
    EXPECT_EQ(k.scaled_size(160), k.size_mm);
    k.made_for = 87;
    EXPECT_EQ(k.scaled_size(0), k.size_mm);
    auto s = k.scaled_size(160);
    // The factor is the scale the kit was made for over the scale asked for: 87 / 160 = 0.54375.
    EXPECT_DOUBLE_EQ(s[0], 10 * 0.54375);
    EXPECT_DOUBLE_EQ(s[2], 30 * 0.54375);

    k.made_for.reset();
    // The first corner (-5, -10) placed at (100, 50) gives x = 100 - 5 = 95 and y = 50 + 10 = 60.
    auto p0 = k.placed_footprint(100, 50, 0, 87);
    ASSERT_EQ(p0.size(), 3u);
    EXPECT_DOUBLE_EQ(p0[0].x, 95);
    EXPECT_DOUBLE_EQ(p0[0].y, 60) << "y is mirrored";
    auto p90 = k.placed_footprint(100, 50, 90, 87);
    // The corner (5, 10) is mirrored to (5, -10), and the quarter turn makes that (10, 5), which
    // is added to the position. The tolerance allows for a cosine of 90 degrees that is not
    // exactly zero.
    EXPECT_NEAR(p90[2].x, 100 + 10, 1e-12);
    EXPECT_NEAR(p90[2].y, 50 + 5, 1e-12);
    k.made_for = 174;
    // Made for 174 and placed at 87, the kit doubles, so the corner at x = 5 lands at 10.
    auto p2 = k.placed_footprint(0, 0, 0, 87);
    EXPECT_DOUBLE_EQ(p2[1].x, 10);
    EXPECT_TRUE(small_kit("q").placed_footprint(0, 0, 0, 87).size() == 3);
    k.footprint.clear();
    EXPECT_TRUE(k.placed_footprint(1, 2, 3, 87).empty());
}

TEST(KitCatalogue, FindsKitsInOrder) {
    TempDir dir;
    const fs::path kits = dir.path() / "kits";
    const std::string user_kit = R"({"part_no": "P", "name": "%", "size_mm": [1, 2, 3], "footprint": []})";
    auto user_file = [&](const std::string &maker, const std::string &name) {
        std::string k = user_kit;
        k.replace(k.find('%'), 1, name);
        return R"({"maker": ")" + maker + R"(", "scale": "H0", "kits": [)" + k + "]}";
    };
    // The two names differ only in case, so this needs a file system that tells them apart. Both
    // files hold maker Zed and part P, and `Zed.json` wins because Z sorts before z in byte order.
    put(kits / "zed.json", user_file("Zed", "lower"));
    put(kits / "Zed.json", user_file("Zed", "upper"));
    put(kits / "db.json", R"({"maker": "DB", "scale": "H0", "kits": [{"part_no": "km-post", "name": "mine",
        "size_mm": [1, 1, 1], "footprint": []}]})");
    put(kits / "broken.json", R"({"maker": "B", "kits": []})");
    // An upper-case extension is not taken as a kit file, and the folder `sub` below is not
    // searched.
    put(kits / "SHOUT.JSON", user_file("Shout", "x"));
    put(kits / "sub" / "deep.json", user_file("Deep", "x"));
    Catalogue cat(dir.path());

    const Kit *bridge = cat->find_kit("mäRKLIN", "7262");
    ASSERT_NE(bridge, nullptr) << "ASCII case is ignored, ä matches itself";
    EXPECT_EQ(bridge->style, "truss");
    // Only ASCII letters are folded. Ä and ä are different bytes in the text and so do not match,
    // and neither spelling variants nor a leading space are evened out.
    EXPECT_EQ(cat->find_kit("MÄRKLIN", "7262"), nullptr);
    EXPECT_EQ(cat->find_kit("Maerklin", "7262"), nullptr);
    EXPECT_EQ(cat->find_kit("Märklin", " 7262"), nullptr);
    EXPECT_EQ(cat->find_kit("DB", "km-post")->name, "Kilometerstein") << "built-in kits come first";
    EXPECT_EQ(cat->find_kit("zed", "P")->name, "upper") << "file names in byte order";
    EXPECT_EQ(cat->find_kit("Shout", "P"), nullptr);
    EXPECT_EQ(cat->find_kit("Deep", "P"), nullptr);
    EXPECT_EQ(cat->find_kit("B", "P"), nullptr);
    // The three are `Zed.json`, `zed.json` and `db.json`. `broken.json` has no `scale` and cannot
    // be read. The two built-in fixtures bring the full list to five.
    EXPECT_EQ(cat->user_kit_files().size(), 3u) << "broken.json is left out";
    EXPECT_EQ(cat->all_kit_files().size(), 5u);

    // Files dropped in by hand are seen only after the cache is cleared.
    const Kit *held = cat->find_kit("zed", "P");
    put(kits / "new.json", user_file("New", "n"));
    EXPECT_EQ(cat->find_kit("New", "P"), nullptr);
    cat->forget_user_kit_files();
    EXPECT_NE(cat->find_kit("New", "P"), nullptr);
    EXPECT_EQ(held->name, "upper") << "an earlier list stays valid";
}

TEST(KitCatalogue, WithoutSettingsFolder) {
    Catalogue cat(std::nullopt);
    EXPECT_TRUE(cat->user_kit_files().empty());
    // Without a folder both changes fail with the same text, while built-in models are still
    // served from memory.
    EXPECT_EQ(cat->add_own_kit(small_kit("a"), "x").error(), "no settings folder");
    EXPECT_EQ(cat->remove_own_kit("a").error(), "no settings folder");
    EXPECT_FALSE(cat->model_bytes("own/a.glb"));
    EXPECT_EQ(cat->model_bytes("db/km-post"), "GLB-KM");
}

TEST(KitCatalogue, AddsAndRemovesOwnKits) {
    TempDir dir;
    Catalogue cat(dir.path());
    const fs::path kits = dir.path() / "kits";
    ASSERT_TRUE(cat->add_own_kit(small_kit("p1"), "BYTES-1").ok());
    ASSERT_TRUE(cat->add_own_kit(small_kit("p2"), "BYTES-2").ok());
    Kit again = small_kit("p1");
    again.name = "Neu";
    // Adding a part number that already exists replaces the kit and its model rather than failing,
    // and the lookup below sees the new name without a call to `forget_user_kit_files`.
    ASSERT_TRUE(cat->add_own_kit(again, "BYTES-1b").ok());

    const Kit *k = cat->find_kit("own", "p1");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name, "Neu");
    // The catalogue fills in `model` itself from the part number. The kit passed in had none.
    EXPECT_EQ(k->model, "own/p1.glb");
    EXPECT_EQ(cat->model_bytes("own/p1.glb"), "BYTES-1b");
    EXPECT_FALSE(cat->builtin_preview("own/p1.glb"));
    KitFile own = KitFile::from_json(cv::read_file(kits / "own-h0.json").value()).value();
    ASSERT_EQ(own.kits.size(), 2u);
    EXPECT_EQ(own.kits[1].part_no, "p1") << "a replaced kit moves to the end";
    EXPECT_EQ(own.maker, "Own");
    EXPECT_EQ(cv::read_file(kits / "own-h0.json").value(), own.to_pretty_json().value());

    // Removing a kit that is not listed succeeds as long as the file of own kits can be read.
    // Removing a listed one also deletes its model file and leaves the others alone.
    ASSERT_TRUE(cat->remove_own_kit("absent").ok());
    ASSERT_TRUE(cat->remove_own_kit("p1").ok());
    EXPECT_EQ(cat->find_kit("Own", "p1"), nullptr);
    EXPECT_NE(cat->find_kit("Own", "p2"), nullptr);
    EXPECT_FALSE(fs::exists(kits / "own" / "p1.glb"));
    EXPECT_TRUE(fs::exists(kits / "own" / "p2.glb"));
}

TEST(KitCatalogue, OwnKitFileFailuresChangeNothing) {
    TempDir dir;
    Catalogue cat(dir.path());
    const fs::path own = dir.path() / "kits" / "own-h0.json";
    // Here there is no file of own kits at all, which is an error that names the file. The attempt
    // must not create one either.
    auto removed = cat->remove_own_kit("p");
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().find("own-h0.json"), std::string::npos) << removed.error();
    EXPECT_FALSE(fs::exists(own));

    // The entry `keep` has no name, so the file cannot be read as kits. Adding rewrites the whole
    // file, so going on as if it were empty would lose what the user has in it.
    put(own, R"({"maker": "Own", "scale": "H0", "kits": [{"part_no": "keep"}]})");
    auto added = cat->add_own_kit(small_kit("p"), "x");
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().find("missing field `name`"), std::string::npos) << added.error();
    EXPECT_NE(cv::read_file(own).value().find("keep"), std::string::npos) << "kits of an unreadable file are kept";
    EXPECT_FALSE(cat->remove_own_kit("keep").ok());
}

TEST(KitCatalogue, OwnKitNamesStayInsideTheKitsFolder) {
    TempDir dir;
    Catalogue cat(dir.path());
    // The part number becomes the name of the model file, so it must be a single plain name: not
    // empty, no dots that lead elsewhere, no separator of either kind, no colon and no control
    // character. Removal applies the same rule.
    for (const char *bad : {"", ".", "..", "../evil", "a/b", "a\\b", "C:evil", "/abs", "x..y", "tab\there"}) {
        auto r = cat->add_own_kit(small_kit(bad), "x");
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_NE(r.error().find("is not a plain file name"), std::string::npos) << r.error();
        EXPECT_FALSE(cat->remove_own_kit(bad).ok()) << bad;
    }
    // The name is checked before any folder is created. Spaces, digits and hyphens are accepted,
    // as the next line shows.
    EXPECT_FALSE(fs::exists(dir.path() / "kits")) << "nothing was written";
    EXPECT_TRUE(cat->add_own_kit(small_kit("Haus 7-a"), "x").ok());
}

TEST(KitCatalogue, ModelBytesOnlyFromInside) {
    TempDir dir;
    Catalogue cat(dir.path());
    // The file really exists one level above `kits`, so the refusals below come from the path and
    // not from a file that cannot be found.
    put(dir.path() / "secret.glb", "SECRET");
    put(dir.path() / "kits" / "mine" / "m.glb", "MINE");
    // Built-in models answer with or without `.glb`. Files in the user's folder need their exact
    // name, and a folder or an empty name gives nothing.
    EXPECT_EQ(cat->model_bytes("db/km-post.glb"), "GLB-KM");
    EXPECT_EQ(cat->model_bytes("db/km-post"), "GLB-KM");
    EXPECT_EQ(cat->builtin_preview("db/km-post.glb"), "PNG-KM");
    EXPECT_EQ(cat->model_bytes("mine/m.glb"), "MINE");
    EXPECT_FALSE(cat->model_bytes("mine/M.GLB"));
    for (std::string bad : {std::string("../secret.glb"), (dir.path() / "secret.glb").string(),
                            std::string("mine/../../secret.glb"), std::string("mine"), std::string("")})
        EXPECT_FALSE(cat->model_bytes(bad)) << bad;
}

TEST(KitCatalogue, ConcurrentAddsAreAllKept) {
    TempDir dir;
    Catalogue cat(dir.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Numbers of the form t * 10 + i do not collide, because i stays below 10. An add
            // reads the file, changes the list and writes it back, so two adds that overlapped
            // would drop a kit. All 8 * 5 = 40 must be there at the end.
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(cat->add_own_kit(small_kit("k" + std::to_string(t * 10 + i)), "m").ok());
        });
    for (auto &th : threads)
        th.join();
    KitFile own = KitFile::from_json(cv::read_file(dir.path() / "kits" / "own-h0.json").value()).value();
    EXPECT_EQ(own.kits.size(), 40u);
}

TEST(KitCatalogue, BuiltInKitFiles) {
    auto files = KitCatalogue::read_builtin(cv::tracklib::builtin_kit_data().files);
    ASSERT_TRUE(files.ok()) << files.error();
    // The counts follow the data built into the library and have to change with it.
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].maker, "Faller");
    EXPECT_EQ((*files)[0].kits.size(), 8u);
    EXPECT_EQ((*files)[1].maker, "DB");
    EXPECT_EQ((*files)[1].kits.size(), 43u);
    EXPECT_EQ((*files)[2].kits.size(), 10u);

    // The process-wide catalogue, kept away from the user's own folder.
    TempDir dir;
    ::setenv("CV_CONFIG_DIR", dir.path().c_str(), 1);
    // This is the test's first call into the process-wide catalogue, so the settings folder has to
    // be set by now. Otherwise `add_own_kit` below would write to the user's real folder.
    const Kit *bridge = cv::tracklib::kits::find_kit("mäRKLIN", "7262");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->style, "truss");
    EXPECT_EQ(cv::tracklib::kits::builtin_kit_files().size(), 3u);
    EXPECT_TRUE(cv::tracklib::kits::add_own_kit(small_kit("g1"), "G").ok());
    EXPECT_EQ(cv::tracklib::kits::find_kit("Own", "g1")->model, "own/g1.glb");
    EXPECT_EQ(cv::tracklib::kits::model_bytes("own/g1.glb"), "G");
    EXPECT_EQ(cv::tracklib::builtin_kit_data().models.size(), 52u);
    auto glb = cv::tracklib::kits::model_bytes("db/signal-hp-1.glb");
    ASSERT_TRUE(glb);
    // A binary glTF file begins with these four letters. A PNG has one non-text byte ahead of its
    // name, hence the offset of 1 further down.
    EXPECT_EQ(glb->substr(0, 4), "glTF");
    EXPECT_EQ(cv::tracklib::kits::model_bytes("db/signal-hp-1"), glb);
    auto png = cv::tracklib::kits::builtin_preview("db/signal-hp-1.glb");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
}

} // namespace
