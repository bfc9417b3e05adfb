// Orvinta's registries read leniently, and the snapshot file beside the layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::ov {
namespace {

using json::Value;

// Checks two readers with opposite manners. OvRegistry::from_json takes whatever it can from
// Orvinta's JSON and replaces or drops the rest, while the snapshot reader refuses a file that
// isn't exactly in shape. Between them come the lookups on a registry that was read, and the path,
// text and saving of the snapshot file. registry_of records a failed parse and then reads a
// default Value, so a broken test text shows up as a failure and not a crash.
OvRegistry registry_of(std::string_view s) {
    auto v = json::parse(s);
    EXPECT_TRUE(v.ok()) << s;
    return OvRegistry::from_json(v.ok() ? *v : Value());
}

// Nearly every entry is wrong in one respect, and none may fail the whole read. Lists differ in
// what they do with a bad entry: sensors and locomotives keep a place for it, while accessory
// operations, turntable tracks and train vehicles leave it out.
TEST(Registry, ReadLeniently) {
    const OvRegistry r = registry_of(R"({
      "sensors": [7, {"uuid":"a","address":5}, {"uuid":"b","address":{"type":"Integer","value":65535},"interface_id":""},
                  {"uuid":"c","address":{"type":"Integer","value":65536}}, {"uuid":"d","address":{"type":"integer","value":3}}],
      "locomotives": [{"uuid":"l1"}, {"uuid":"l2","speed_steps":28,"length_mm":0,"address":3.0}, {"length_mm":-4}],
      "cars": [{"decoder":{}}, {"decoder":null}, {"decoder":{},"effective_detected":false}],
      "switches": [{"positions":{"straight":[{"address":5,"state":"Green"},{"address":70000,"state":"Red"},
                                             {"address":6,"state":"green"}],"x":3}}],
      "turntables": [{"tracks":[{"name":"no nr"},{"nr":2,"name":"two"}]}],
      "trains": [{"vehicles":[{"vehicle":{"Placeholder":{}}},{"vehicle":{}},{"vehicle":{"Car":5,"Loco":"L"},
                   "orientation":"Reversed"}]}],
      "panels": "not typed"
    })");
    ASSERT_EQ(r.sensors.size(), 5u);
    // The bare 7 becomes a default sensor, so the later sensors keep the index they have in the
    // JSON.
    EXPECT_EQ(r.sensors[0], OvSensor{});
    // A plain number isn't enough: the address has to be an object with type and value.
    EXPECT_FALSE(r.sensors[1].address);
    // 65535 is the largest address 16 bits can hold.
    EXPECT_EQ(r.sensors[2].address, std::optional<std::uint16_t>(65535));
    EXPECT_FALSE(r.sensors[2].interface_id);
    // 65536 is one too many. It gives no address, where a plain narrowing would have wrapped it to
    // 0.
    EXPECT_FALSE(r.sensors[3].address);
    // The type is matched by case, so "integer" is not "Integer".
    EXPECT_FALSE(r.sensors[4].address);

    ASSERT_EQ(r.locomotives.size(), 3u);
    // Without speed_steps in the JSON, 128 is assumed.
    EXPECT_EQ(r.locomotives[0].speed_steps, 128);
    EXPECT_EQ(r.locomotives[1].speed_steps, 28);
    // A length of 0 counts as unknown, and so does the −4 of the third locomotive.
    EXPECT_FALSE(r.locomotives[1].length_mm);
    EXPECT_FALSE(r.locomotives[1].address); // 3.0 is not an unsigned integer
    EXPECT_FALSE(r.locomotives[2].length_mm);

    ASSERT_EQ(r.cars.size(), 3u);
    // An empty decoder object is enough to count as detected; null is not.
    EXPECT_TRUE(r.cars[0].detected);
    EXPECT_FALSE(r.cars[1].detected);
    // An explicit effective_detected wins over the decoder that is present.
    EXPECT_FALSE(r.cars[2].detected);

    ASSERT_EQ(r.switches.size(), 1u);
    // One of three operations survives: 70000 doesn't fit 16 bits, and "green" in lower case is no
    // known state.
    EXPECT_EQ(r.switches[0].positions.at("straight"), (std::vector<OvAccessoryOp>{{5, OpState::Green}}));
    // The key stays although its value 3 is no list, so at() finds it and doesn't throw.
    EXPECT_TRUE(r.switches[0].positions.at("x").empty());

    ASSERT_EQ(r.turntables.size(), 1u);
    EXPECT_EQ(r.turntables[0].kind, "turntable");
    // The track without a nr is dropped, so the one with nr 2 moves up to index 0.
    ASSERT_EQ(r.turntables[0].tracks.size(), 1u);
    EXPECT_EQ(r.turntables[0].tracks[0].nr, 2u);

    ASSERT_EQ(r.trains.size(), 1u);
    // The empty vehicle in the middle is dropped, which puts the third entry at index 1.
    ASSERT_EQ(r.trains[0].vehicles.size(), 2u);
    EXPECT_EQ(r.trains[0].vehicles[0].vehicle, OvVehicleRef(ref::Placeholder{"cars", std::nullopt}));
    // Car holds a number and not an id, so the reader passes over it and takes Loco.
    EXPECT_EQ(r.trains[0].vehicles[1].vehicle, OvVehicleRef(ref::Loco{"L"}));
    EXPECT_TRUE(r.trains[0].vehicles[1].reversed);

    EXPECT_EQ(registry_of("[]"), OvRegistry{});
}

TEST(Registry, LookupsAndSensorTarget) {
    const OvRegistry r = registry_of(R"({
      "interfaces": [{"uuid":"I","name":"Bus"}],
      "blocks": [{"name":"Block 1","approaches":{"B":[{"sensor":"S","role":"in"}],"A":[{"sensor":"S","role":"enter"}]}}],
      "turntables": [{"name":"TT","tracks":[{"nr":3,"sensor":"S"}]}]
    })");
    EXPECT_EQ(r.interface_name(std::string("I")), "Bus");
    // An id with no interface of its own is shown by its first eight characters.
    EXPECT_EQ(r.interface_name(std::string("0123456789abcdef")), "01234567");
    // The cut counts characters, not bytes. These eight take 16 bytes in UTF-8, and cutting at
    // byte 8 would leave only four of them.
    EXPECT_EQ(r.interface_name(std::string("äöüßäöüßx")), "äöüßäöüß");
    EXPECT_EQ(r.interface_name(std::nullopt), "—");
    // Blocks come before turntables, and approach A before B although the JSON lists B first.
    EXPECT_EQ(r.sensor_uses("S"),
              (std::vector<std::string>{"Block 1 A enter", "Block 1 B in", "TT track 3 in position"}));

    Layout l = sim::demo::layout();
    EXPECT_FALSE(ov_sensor_target(l, "S"));
    l.point_sensors.push_back(PointSensor{});
    l.point_sensors.back().id = "p1";
    l.point_sensors.back().ov_id = "S";
    EXPECT_EQ(ov_sensor_target(l, "S"), std::optional<std::string>("p1"));
    // p1 still holds S as well. When both a section and a point sensor have it, the section is the
    // one returned.
    l.sections[3].ov_id = "S";
    EXPECT_EQ(ov_sensor_target(l, "S"), std::optional<std::string>("s3"));
}

// The longest known ending is replaced: .cv-layout.json as a whole, else .json, and a name without
// either just gets the new ending.
TEST(Snapshot, PathBesideTheLayout) {
    EXPECT_EQ(snapshot_path("/a/yard.cv-layout.json"), std::filesystem::path("/a/yard.cv-ov.json"));
    EXPECT_EQ(snapshot_path("/a/yard.json"), std::filesystem::path("/a/yard.cv-ov.json"));
    EXPECT_EQ(snapshot_path("/a/yard"), std::filesystem::path("/a/yard.cv-ov.json"));
    // Endings are matched by case, so this name is kept whole and extended.
    EXPECT_EQ(snapshot_path("/a/yard.CV-LAYOUT.JSON"), std::filesystem::path("/a/yard.CV-LAYOUT.JSON.cv-ov.json"));
}

TEST(Snapshot, WrittenSortedAndReadBack) {
    SnapshotFile s;
    // z stands before a and sensors before panels, so the text can only match if keys are sorted
    // at every depth.
    s.registries = *json::parse(R"({"sensors":[{"uuid":"u","name":"n","b":{"z":1,"a":2}}],"panels":[]})");
    const std::string text = snapshot_text(s);
    EXPECT_EQ(text, "{\n  \"format_version\": 1,\n  \"registries\": {\n    \"panels\": [],\n    \"sensors\": [\n"
                    "      {\n        \"b\": {\n          \"a\": 2,\n          \"z\": 1\n        },\n"
                    "        \"name\": \"n\",\n        \"uuid\": \"u\"\n      }\n    ]\n  }\n}\n");
    auto back = snapshot_from_text(text);
    ASSERT_TRUE(back.ok()) << back.error();
    // Writing what was read gives the same bytes, so saving an unchanged snapshot causes no
    // difference in the file.
    EXPECT_EQ(snapshot_text(*back), text);

    // The array form and an extra key read alike; another version, whose
    // registries may mean something else, is refused.
    auto arr = snapshot_from_text(R"([1, {"sensors": []}])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    // In the array form the position tells the fields apart: the version first, then the
    // registries.
    EXPECT_EQ(arr->format_version, 1u);
    EXPECT_TRUE(snapshot_from_text(R"({"format_version":1,"registries":{},"x":2})").ok());
    EXPECT_EQ(snapshot_from_text(R"([7, {"sensors": []}])").error(),
              "an Orvinta snapshot of format_version 7: this program reads version 1");

    struct Bad {
        const char *text;
        // A piece the message has to contain, so the rest of its wording is left open.
        const char *error_has;
    };
    // In turn: a missing field, a doubled one, a negative version, registries that are no object,
    // text after the end, and a byte that can't occur in UTF-8.
    const Bad bad[] = {
        {R"({"format_version":1})", "missing field `registries`"},
        {R"({"format_version":1,"registries":{},"registries":{}})", "duplicate field `registries`"},
        {R"({"format_version":-1,"registries":{}})", ""},
        {R"({"format_version":1,"registries":[]})", ""},
        {R"({"format_version":1,"registries":{}} x)", ""},
        {"{\"format_version\":1,\"registries\":{\"a\":\"\xff\"}}", "stream did not contain valid UTF-8"},
    };
    for (const Bad &b : bad) {
        auto r = snapshot_from_text(b.text);
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_NE(r.error().find(b.error_has), std::string::npos) << r.error();
    }
}

TEST(Snapshot, SavedAtomicallyAndRegistriesOfAFile) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("cv-ov-snap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "p.cv-ov.json";
    SnapshotFile s;
    s.registries = *json::parse(R"({"sensors":[]})");
    ASSERT_TRUE(save_snapshot(path, s).ok());
    auto back = read_snapshot(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, s);
    // The default-made iterator marks the end, so this counts the entries. A temporary file left
    // by the save would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
    // Saving doesn't create the missing parent directory; it reports failure.
    EXPECT_FALSE(save_snapshot(dir / "missing" / "p.cv-ov.json", s).ok());
    EXPECT_FALSE(read_snapshot(dir / "none.cv-ov.json").ok());
    std::filesystem::remove_all(dir);

    // Registries are accepted wrapped in a snapshot or, as in the next check, bare. Anything else,
    // such as an array, yields an empty object.
    EXPECT_EQ(json::to_string(registries_of(*json::parse(R"({"format_version":1,"registries":{"a":[]}})")), false),
              R"({"a":[]})");
    EXPECT_EQ(json::to_string(registries_of(*json::parse(R"({"sensors":[{"uuid":"x"}]})")), false),
              R"({"sensors":[{"uuid":"x"}]})");
    EXPECT_EQ(json::to_string(registries_of(*json::parse("[1]")), false), "{}");
}

} // namespace
} // namespace cv::ov
