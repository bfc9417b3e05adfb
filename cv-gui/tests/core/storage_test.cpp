// settings.json: what a start reads back, and what it makes of a file it
// cannot use.

#include <fstream>

#include <gtest/gtest.h>

#include "app/core/storage.hpp"
#include "app_fixture.hpp"

namespace cv::gui::test {
namespace {

// Writes settings text to disk so that the tests can see what Storage makes of it. One test saves
// values and loads them again, checking types, order and the exact text; the other feeds it files
// and values it cannot use and expects an empty store or an empty optional, not an error.
void write(const std::filesystem::path &p, const std::string &text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(Storage, RoundTripsInTheOrderSet) {
    TempDir dir;
    // Neither folder exists yet, so save has to create them.
    const auto file = dir.path() / "new" / "folder" / "settings.json";
    Storage s;
    s.set("recent_files", std::vector<std::string>{"/a.cv-layout.json"});
    s.set("lang", std::optional<std::string>("de"));
    s.set("developer", true);
    s.set("lang", std::optional<std::string>()); // replaced in its place
    ASSERT_TRUE(s.save(file).ok());
    const Storage back = Storage::load(file);
    EXPECT_EQ(back.get<std::vector<std::string>>("recent_files"),
              std::vector<std::string>{"/a.cv-layout.json"});
    EXPECT_EQ(back.get<bool>("developer"), true);
    // A stored null: present, holding no language.
    const auto lang = back.get<std::optional<std::string>>("lang");
    ASSERT_TRUE(lang.has_value());
    // Two optionals are nested: the outer one says the key is there, the inner one that its value
    // is null.
    EXPECT_EQ(*lang, std::nullopt);
    // Setting lang again kept its second place, ahead of developer.
    EXPECT_EQ(back.to_text(), "{\n  \"recent_files\": [\n    \"/a.cv-layout.json\"\n  ],\n  "
                              "\"lang\": null,\n  \"developer\": true\n}\n");
}

TEST(Storage, UnusableFilesAndValuesGiveDefaults) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    EXPECT_TRUE(Storage::load(file).values().empty()); // missing
    // A broken object, valid JSON that is not an object, and an empty file end alike.
    for (const char *text : {"{", "[1, 2]", "\"text\"", ""}) {
        write(file, text);
        EXPECT_TRUE(Storage::load(file).values().empty()) << text;
    }
    // A wrong type costs only its own key: share_network still reads as true beside two unusable
    // values.
    write(file, R"({"developer": "yes", "share_network": true, "recent_files": [1]})");
    const Storage s = Storage::load(file);
    EXPECT_EQ(s.get<bool>("developer"), std::nullopt);
    EXPECT_EQ(s.get<bool>("share_network"), true);
    EXPECT_EQ(s.get<std::vector<std::string>>("recent_files"), std::nullopt);
}

} // namespace
} // namespace cv::gui::test
