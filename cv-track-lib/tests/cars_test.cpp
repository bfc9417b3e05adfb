/*
 * Checks how car catalogue files are read from JSON, written back and cross-checked, and tests the
 * calculations that vehicles offer. Small builders splice extra members into minimal documents, so
 * a test states only what it changes, and read_ok and read_error cover the two outcomes of
 * reading. Some tests use the built-in catalogue and pin its contents, so a change to that data
 * can fail them although the reader is the same.
 */
#include "cv/tracklib/cars.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

using cv::tracklib::CarCatalogue;
using cv::tracklib::CarFile;
using cv::tracklib::CarFileText;
using cv::Effect;
using cv::RoadVehicle;

// The twelve required keys of a vehicle.
const std::string kVehicleKeys =
    R"("id": "v", "links": [{"length_mm": 87, "width_mm": 32, "height_mm": 33, "wheelbase_mm": 52,
     "front_overhang_mm": 15}], "arm_mm": 12, "min_radius_mm": 80, "cruise_mm_s": 191.57,
     "accel_mm_s2": 50, "decel_mm_s2": 50, "stop_decel_mm_s2": 700, "brake_mm_s": 31.93,
     "hall_behind_mm": 20, "hall_right_mm": 12, "hall_radius_mm": 5)";

const std::string kLed = R"("led": {"range_mm": 100, "short_range_mm": 30, "cone_deg": 20, "lateral_mm": 12})";

// Removes the first occurrence. The part must be present: otherwise find gives npos and erase
// throws, so an outdated fragment fails the test instead of leaving the text unchanged.
std::string without(std::string s, const std::string &part) {
    s.erase(s.find(part), part.size());
    return s;
}

// The extra text goes behind the last key and must therefore begin with a comma. Repeating a key
// in it is how duplicate fields are produced.
std::string vehicle(const std::string &extra = "") {
    return R"({"vehicles": [{)" + kVehicleKeys + extra + "}]}";
}

// Members follow default_state and need a leading comma. The only state sends "stop" and names
// profile "p", both of which profile() supplies by default, so the two texts together pass the
// cross-checks.
std::string module(const std::string &members) {
    return R"({"ir_modules": [{"id": "m", "name": {"en": "M"}, "profile": "p", "output_prefix": "led", )" + kLed +
           R"(, "states": [{"name": "red", "sends": [[{"cmd": "stop"}]]}], "default_state": "red")" + members + "}]}";
}

const std::string kStop = R"([{"code": "N", "does": "stop", "name": {"en": "Stop"}}])";

// The "stop" command sets codes and "continue" leaves it out, so one text covers the given value
// and the default. The id and the sequences can be replaced whole, for tests that need a second
// profile or a faulty reference.
std::string profile(const std::string &members, const std::string &id = "p", const std::string &sequences = kStop) {
    return R"({"profiles": [{"id": ")" + id + R"(", "name": "P", "magnet_spacing_mm": 30, "magnet_lateral_mm": 12,
        "sequences": )" + sequences + R"(,
        "ir_commands": [{"id": "stop", "does": "ir_stop", "codes": 2}, {"id": "continue", "does": "continue"}],
        "functions": [{"id": "lights", "name": {"en": "Lights"}}])" +
           members + "}]}";
}

// After a failed read the caller gets an empty file. The tests then reach for their entry with
// at(0), which throws instead of reading past the end.
CarFile read_ok(const std::string &text) {
    auto f = CarFile::from_json(text);
    EXPECT_TRUE(f.ok()) << f.error() << "\n" << text;
    return f.ok() ? std::move(f).value() : CarFile{};
}

// The error without its " at line L column C".
std::string read_error(const std::string &text) {
    auto f = CarFile::from_json(text);
    // This text equals none of the expected errors, so a document that is accepted by mistake
    // shows up as a plain mismatch.
    if (f.ok())
        return "(read)";
    std::string e = f.error();
    // The last occurrence is taken because the message may quote text from the document itself.
    auto at = e.rfind(" at line ");
    return at == std::string::npos ? e : e.substr(0, at);
}

// Pins the value that each optional member takes when the key is absent. These defaults are part
// of the file format: changing one alters the meaning of files that rely on it.
TEST(CarFile, VehicleDefaults) {
    EXPECT_EQ(read_ok("{}"), CarFile{});
    RoadVehicle v = read_ok(vehicle()).vehicles.at(0);
    EXPECT_TRUE(v.name.empty());
    EXPECT_FALSE(v.model || v.max_lock_deg || v.brake_distance_mm || v.brake_release_mm);
    EXPECT_EQ(v.profile, "viessmann");
    EXPECT_EQ(v.max_mm_s, 255.4278416347382);
    EXPECT_EQ(v.ir_stop_decel_mm_s2, 250.0);
    EXPECT_EQ(v.ir_fov_deg, 60.0);
    EXPECT_EQ(v.distance_range_mm, 170.0);
    EXPECT_EQ(v.rear_ir_cone_deg, 45.0);
    EXPECT_EQ(v.follow_gap_mm, 100.0);
    EXPECT_EQ(v.follow_min_gap_mm, 30.0);
    EXPECT_EQ(v.follow_max_change_mm_s2, 250.0);
    EXPECT_EQ(v.follow_overshoot, 0.2);
    EXPECT_EQ(v.follow_decel_mm_s2, 150.0);
    EXPECT_EQ(v.ir_stop_release_ms, 1000u);
    EXPECT_TRUE(v.notes.empty());
    EXPECT_EQ(v.links.at(0).hitch_behind_mm, 0.0);
    EXPECT_FALSE(v.links.at(0).max_bend_deg);

    // Null and absent differ here: an absent key gives 1000, while null clears the value.
    EXPECT_FALSE(read_ok(vehicle(R"(, "ir_stop_release_ms": null)")).vehicles.at(0).ir_stop_release_ms);
    EXPECT_FALSE(read_ok(vehicle(R"(, "max_lock_deg": null, "model": null)")).vehicles.at(0).max_lock_deg);
    // The unknown key "x" is skipped together with its nested value.
    auto m = read_ok(vehicle(R"(, "model": {"maker": "viessmann", "part_no": "8018"}, "x": [{"y": 1}])"));
    EXPECT_EQ(m.vehicles.at(0).model, (cv::KitRef{"viessmann", "8018"}));
}

TEST(CarFile, VehicleErrors) {
    // Cuts the text just before the last key, which leaves a valid object with that one key
    // missing.
    std::string without_radius = kVehicleKeys.substr(0, kVehicleKeys.find(R"(, "hall_radius_mm")"));
    std::string no_overhang = kVehicleKeys;
    // The line break and the indentation are part of the text to remove and must match
    // kVehicleKeys exactly.
    no_overhang = without(no_overhang, R"(,
     "front_overhang_mm": 15)");
    // A record may also be a list of values in field order. This one gives 20 of the 30 values and
    // is left open; the reading below adds the closing brackets.
    const std::string positional_start = R"({"vehicles": [["v", "", null, "viessmann", [[1, 2, 3, 4, 5]], 12, null, 80,
        191.57, 255, 50, 50, 700, 250, 31.9, null, null, 20, 12, 5)";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {vehicle(R"(, "ir_stop_release_ms": 1.5)"), "invalid type: floating point `1.5`, expected u64"},
        {vehicle(R"(, "ir_stop_release_ms": -1)"), "invalid value: integer `-1`, expected u64"},
        {vehicle(R"(, "profile": null)"), "invalid type: null, expected a string"},
        {vehicle(R"(, "name": "again", "name": "x")"), "duplicate field `name`"},
        {R"({"vehicles": [{)" + without_radius + "}]}", "missing field `hall_radius_mm`"},
        {R"({"vehicles": [{)" + no_overhang + "}]}", "missing field `front_overhang_mm`"},
        {vehicle(R"(, "model": {"maker": "viessmann"})"), "missing field `part_no`"},
        {R"({"vehicles": [["v", "", null, "viessmann"]]})", "invalid length 4, expected struct RoadVehicle with 30 elements"},
        {R"({"vehicles": [["v", "", null, "viessmann", [[1, 2, 3]]]]})", "invalid length 3, expected struct Link with 7 elements"},
        {R"({"vehicles": 5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"vehicles": [true]})", "invalid type: boolean `true`, expected struct RoadVehicle"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_error(c.text), c.error) << c.text;
    // The added brackets close the vehicle, the list of vehicles and the document. The ten values
    // left off all have defaults, so the short list is accepted, unlike the list of four above,
    // which ends before the required links.
    RoadVehicle p = read_ok(positional_start + "]]}").vehicles.at(0);
    EXPECT_EQ(p.hall_radius_mm, 5);
    EXPECT_EQ(p.follow_decel_mm_s2, 150.0) << "the values left off take their defaults";
    EXPECT_EQ(p.links.at(0).front_overhang_mm, 5);
}

TEST(CarFile, IrModuleTypes) {
    auto m = read_ok(module("")).ir_modules.at(0);
    EXPECT_FALSE(m.max_outputs);
    // One output is assumed when the file gives no number, whereas max_outputs stays unset.
    EXPECT_EQ(m.supplied_outputs, 1u);
    EXPECT_FALSE(m.outputs_copy_first || m.editable);
    EXPECT_TRUE(m.presets.empty() && m.notes.empty());
    const cv::IrCommand &cmd = m.states.at(0).sends.at(0).at(0);
    // A command that gives only its name gets argument 0 and the normal range.
    EXPECT_EQ(cmd, (cv::IrCommand{"stop", 0, cv::IrRange::normal}));
    EXPECT_TRUE(m.states.at(0).ports.empty());

    // Uses the alternative spellings: a port colour as a map with a null value beside a plain
    // string, and a command as a list. 65535 is the largest argument that fits u16, and an empty
    // inner list is a valid entry of sends.
    auto full = read_ok(module(R"(, "max_outputs": null, "presets": [{"id": "c", "name": {"en": "C"},
        "states": [{"name": "red", "ports": [{"green": null}, "red"], "sends": [[], [["stop", 65535, "short"]]]}]}])"));
    const auto &pre = full.ir_modules.at(0).presets.at(0);
    EXPECT_FALSE(pre.separate);
    EXPECT_TRUE(pre.note.empty());
    EXPECT_EQ(pre.states.at(0).ports, (std::vector{cv::PortColor::green, cv::PortColor::red}));
    EXPECT_TRUE(pre.states.at(0).sends.at(0).empty());
    EXPECT_EQ(pre.states.at(0).sends.at(1).at(0), (cv::IrCommand{"stop", 65535, cv::IrRange::short_}));

    // Several texts lack other required keys too, yet the faulty value is what gets reported:
    // values are checked as they are read, and missing fields only at the end of their object. A
    // null is refused for supplied_outputs although max_outputs accepts it, and 65536 is the first
    // argument too large for u16.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {module(R"(, "supplied_outputs": null)"), "invalid type: null, expected u64"},
        {module(R"(, "supplied_outputs": -1)"), "invalid value: integer `-1`, expected u64"},
        {module(R"(, "supplied_outputs": 2.0)"), "invalid type: floating point `2.0`, expected u64"},
        {R"({"ir_modules": [{"id": "m", "name": {}, "profile": "p", "output_prefix": "x", "states": [], "default_state": "r"}]})",
         "missing field `led`"},
        {R"({"ir_modules": [{"led": {"range_mm": 1, "short_range_mm": 1, "cone_deg": 1}}]})", "missing field `lateral_mm`"},
        {R"({"ir_modules": [{"name": "IR"}]})", "invalid type: string \"IR\", expected a map"},
        {R"({"ir_modules": [{"states": [{"name": "red", "sends": [[{"cmd": "s", "arg": 65536}]]}]}]})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"ir_modules": [{"states": [{"name": "red", "sends": [[{"cmd": "s", "arg": -1}]]}]}]})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"ir_modules": [{"states": [{"name": "red", "sends": [[{"cmd": "s", "range": "far"}]]}]}]})",
         "unknown variant `far`, expected `normal` or `short`"},
        {R"({"ir_modules": [{"states": [{"name": "red"}]}]})", "missing field `sends`"},
        {R"({"ir_modules": [{"states": [{"name": "red", "ports": [null], "sends": []}]}]})", "expected value"},
        {R"({"ir_modules": [{"states": [{"name": "red", "sends": [{"cmd": "s"}]}]}]})",
         "invalid type: map, expected a sequence"},
        {R"({"ir_modules": [{"presets": [{"id": "c", "name": {}}]}]})", "missing field `states`"},
        {R"({"ir_modules": [["m", {}, "p", null]]})", "invalid length 4, expected struct IrModuleType with 13 elements"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(CarFile, Profiles) {
    auto p = read_ok(profile(R"(, "sequence_gap_mm": null, "magnet_patterns": ["N", "SSS", "NSNSN"])")).profiles.at(0);
    EXPECT_EQ(p.lanes, 0);
    EXPECT_FALSE(p.sequence_gap_mm || p.magnet_spacing_unlike_mm || p.default_lane);
    EXPECT_EQ(p.magnet_patterns.size(), 3u);
    EXPECT_EQ(p.command_by_id("stop")->codes, 2u);
    EXPECT_EQ(p.command_by_id("continue")->codes, 1u);
    EXPECT_EQ(p.sequence_by_code("N")->does, Effect::stop);
    // Lookups are case-sensitive and give null when nothing matches.
    EXPECT_EQ(p.sequence_by_code("n"), nullptr);
    EXPECT_EQ(p.function_by_id("lights")->name.at("en"), "Lights");
    EXPECT_EQ(p.function_by_id("horn"), nullptr);

    // Code, effect and name are already present, so a case adds only the member under test. Giving
    // code a second time is reported as a duplicate before its empty value is looked at.
    auto seq = [](const std::string &members) {
        return R"({"profiles": [{"sequences": [{"code": "N", "does": "stop", "name": {}, )" + members + "}]}]}";
    };
    // The substr(0, 0) leaves an empty string, so the text read is just the literal. It is a
    // positional profile whose sequence writes its effect as a map with a null value.
    auto named = read_ok(profile("").substr(0, 0) + R"({"profiles": [["p", "P", 30, null, null, 12,
        [{"code": "SN", "does": {"lane": null}, "arg": 0, "name": {"en": "a", "en": "b"}}], [], 3, 1, [], []]]})");
    const auto &s = named.profiles.at(0).sequences.at(0);
    EXPECT_EQ(s.does, Effect::lane);
    EXPECT_EQ(s.name.at("en"), "b") << "a repeated language keeps the later text";
    EXPECT_EQ(named.profiles.at(0).default_lane, 1u);

    // The number in "invalid length" counts the positions dealt with before a required one was
    // missing, not the length of the list. ["p", "P", 30] reports 5, because the fourth and fifth
    // values may be absent and the sixth may not. In the same way ["N", "stop"] reports 8, as only
    // the ninth value, the name, is required after the first two.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"profiles": [{"sequences": [{"code": "N", "does": "stop"}]}]})", "missing field `name`"},
        {seq(R"("code": "")"), "duplicate field `code`"},
        {R"({"profiles": [{"sequences": [{"code": "", "does": "stop", "name": {}}]}]})",
         ": a magnet sequence is written with N and S"},
        {R"({"profiles": [{"sequences": [{"code": "Ns", "does": "stop", "name": {}}]}]})",
         "Ns: a magnet sequence is written with N and S"},
        {R"({"profiles": [{"magnet_patterns": ["N", "NX"]}]})", "NX: a magnet sequence is written with N and S"},
        {R"({"profiles": [{"sequences": [{"code": "N", "does": "halt", "name": {}}]}]})",
         "unknown variant `halt`, expected one of `stop`, `ir_stop`, `continue`, `brake`, `restore`, `speed`, "
         "`speed_min`, `speed_max`, `speed_default`, `function_on`, `function_off`, `lane`, `magnet`, `log`, "
         "`not_simulated`"},
        {seq(R"("arg": 30.0)"), "invalid type: floating point `30.0`, expected u16"},
        {seq(R"("arg": 65536)"), "invalid value: integer `65536`, expected u16"},
        {seq(R"("also": [{"does": "log", "arg": -2}])"), "invalid value: integer `-2`, expected u16"},
        {R"({"profiles": [["p", "P", 30]]})", "invalid length 5, expected struct CarProfile with 13 elements"},
        {R"({"profiles": [{"sequences": [["N", "stop"]]}]})", "invalid length 8, expected struct SequenceDef with 9 elements"},
        {R"({"profiles": [], "profiles": []})", "duplicate field `profiles`"},
        {"{} {}", "trailing characters"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_error(c.text), c.error) << c.text;
    // The full message is compared once, with its position. Column 41 is the closing quote of "x",
    // so the code is checked as soon as it is read, before the missing does and name are noticed.
    EXPECT_EQ(CarFile::from_json(R"({"profiles": [{"sequences": [{"code": "x"}]}]})").error(),
              "x: a magnet sequence is written with N and S at line 1 column 41");
}

// Members appear in field order, with also before name, and unset ones are left out. The
// whole-number distance is written as 300.0, while the integer argument stays 30.
TEST(CarFile, SequencesWriteWithoutDefaults) {
    auto p = read_ok(profile("")).profiles.at(0);
    cv::SequenceDef s = p.sequences.at(0);
    s.also.push_back({Effect::speed_max, std::nullopt, 30, 300.0});
    EXPECT_EQ(cv::json::to_text(s, false),
              R"({"code":"N","does":"stop","also":[{"does":"speed_max","arg":30,"for_mm":300.0}],"name":{"en":"Stop"}})");
}

TEST(RoadVehicle, WrittenFormReadsBack) {
    RoadVehicle v = *CarCatalogue::global().road_vehicle("8011+8211");
    v.name.clear();
    // The cleared value must be written as null. If it were left out, reading would put the
    // default of 1000 back and the comparison at the end would fail.
    v.ir_stop_release_ms.reset();
    std::string text = cv::json::to_text(v);
    EXPECT_NE(text.find("\"name\": \"\""), std::string::npos) << "the name is always written";
    EXPECT_NE(text.find("\"ir_stop_release_ms\": null"), std::string::npos);
    // Leaving it out loses nothing, since an absent hitch_behind_mm reads as zero.
    EXPECT_EQ(text.find("hitch_behind_mm"), std::string::npos) << "zero is left out";
    auto back = cv::json::from_library_text<RoadVehicle>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, v);
}

TEST(RoadVehicle, SteeringLockAndGainsOfCatalogueValues) {
    RoadVehicle v = read_ok(vehicle()).vehicles.at(0);
    EXPECT_DOUBLE_EQ(v.max_steer_deg(), 41.104791239213924);
    // A radius of 50 mm is shorter than the 52 mm wheelbase, and the expected lock is 45 degrees,
    // the same as for a vehicle without links.
    v.min_radius_mm = 50;
    EXPECT_EQ(v.max_steer_deg(), 45);
    // A lock given by the vehicle takes precedence over the one derived from its measurements.
    v.max_lock_deg = 30;
    EXPECT_EQ(v.max_steer_deg(), 30);
    v.max_lock_deg.reset();
    v.links.clear();
    EXPECT_EQ(v.max_steer_deg(), 45) << "no body: no derived lock, no crash";

    // The first gain is the largest change of speed divided by the cruise speed, 250 / 191.57 =
    // 1.305. The second is (p / (2 * zeta)) squared, where the damping zeta follows from the
    // permitted overshoot: 0.2 gives about 0.456 and so 2.048.
    auto [p, i] = v.follow_gains();
    EXPECT_DOUBLE_EQ(p, 1.305006003027614);
    EXPECT_NEAR(i, 2.048, 0.001);
    // The logarithm of zero has no finite value, so no overshoot is expected to mean a damping of
    // exactly 1.
    v.follow_overshoot = 0;
    EXPECT_DOUBLE_EQ(v.follow_gains().second, std::pow(p / 2, 2)) << "damping 1";
    // An overshoot of 1.5 is expected to count as 0.95. Above 1 the logarithm changes sign and the
    // damping would turn negative. The constant under the root is pi squared.
    v.follow_overshoot = 1.5;
    double l = std::log(0.95), zeta = -l / std::sqrt(l * l + 9.869604401089358);
    EXPECT_DOUBLE_EQ(v.follow_gains().second, std::pow(p / (2 * zeta), 2));
    // Cruise speeds below 1 mm/s count as 1, so the gain is 250 and not 500; this also keeps a
    // speed of zero from dividing.
    v.cruise_mm_s = 0.5;
    EXPECT_DOUBLE_EQ(v.follow_gains().first, 250.0);
}

// The requested language comes first, then English. With neither present the German text is
// expected, even though Italian is listed before it, and an empty map gives an empty text.
TEST(LanguageMap, PickLocalized) {
    using cv::pick_localized;
    EXPECT_EQ(pick_localized({{"de", "Halt"}, {"en", "Stop"}}, "de"), "Halt");
    EXPECT_EQ(pick_localized({{"de", "Halt"}, {"en", "Stop"}}, "fr"), "Stop");
    EXPECT_EQ(pick_localized({{"it", "Alt"}, {"de", "Halt"}}, "fr"), "Halt");
    EXPECT_EQ(pick_localized({}, "en"), "");
}

TEST(CarCatalogue, BuiltInData) {
    const CarCatalogue &cat = CarCatalogue::global();
    // Both calls must return the same object, so pointers into the catalogue taken from one call
    // also hold for the next.
    EXPECT_EQ(&cat, &CarCatalogue::global());
    // The exact counts have to be raised whenever an entry is added to the built-in data. They are
    // asserted, not just expected, because the lines below index into these lists.
    ASSERT_EQ(cat.profiles.size(), 1u);
    ASSERT_EQ(cat.ir_modules.size(), 2u);
    ASSERT_EQ(cat.vehicles.size(), 3u);
    EXPECT_EQ(cat.ir_modules[0].id, "quessel");
    EXPECT_EQ(cat.ir_modules[1].id, "viessmann8403");
    EXPECT_EQ(cat.profile("Viessmann"), nullptr);
    const auto *p = cat.profile("viessmann");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sequences.size(), 8u);
    EXPECT_EQ(p->sequence_by_code("SNN")->function, "indicator_right");
    EXPECT_EQ(p->ir_commands.size(), 18u);
    EXPECT_EQ(p->functions.size(), 12u);
    const auto *v = cat.road_vehicle("8018");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->model, (cv::KitRef{"viessmann", "8018"}));
    // The same lock as for the vehicle built from kVehicleKeys above.
    EXPECT_DOUBLE_EQ(v->max_steer_deg(), 41.104791239213924);
    EXPECT_EQ(cat.road_vehicle("8011+8211")->links.at(1).max_bend_deg, 80.0);
    EXPECT_EQ(cat.ir_module_type("viessmann8403")->presets.size(), 2u);
    EXPECT_EQ(cat.ir_module_type("nope"), nullptr);
}

// The layout forms are separate values made from the catalogue entries. The test checks that
// presets, sequences, functions and commands survive the conversion, and that a module made from
// the layout type gets its outputs named with the prefix and a number counted from 1.
TEST(CarCatalogue, LayoutViews) {
    const CarCatalogue &cat = CarCatalogue::global();
    cv::IrModuleType t = cat.ir_module_type("viessmann8403")->for_layout();
    EXPECT_EQ(t.presets.size(), 2u);
    EXPECT_TRUE(t.presets[1].separate);
    cv::IrModule m = cv::ir_module_from_type(t, "ir1", 5, "e1", 10, 12, cv::Dir::AtoB);
    ASSERT_EQ(m.outputs.size(), 2u);
    EXPECT_EQ(m.outputs[0].name, "led1");
    EXPECT_EQ(m.outputs[1].name, "led2");
    EXPECT_EQ(m.outputs[0].range_mm, 100.0);

    cv::CarProfile p = cat.profile("viessmann")->for_layout();
    EXPECT_EQ(p.sequences.size(), 8u);
    EXPECT_NE(p.function_by_id("indicator_left"), nullptr);
    EXPECT_NE(p.ir_command_by_id("rolling_highway"), nullptr);
}

// Covers the faults that appear only when files are combined: ids used twice and references to
// profiles, functions, commands or states that do not exist. The repeated id inside one module is
// the exception, as it already fails in reading; its message therefore carries the file's path and
// position.
TEST(CarCatalogue, CrossChecks) {
    const std::string good = profile("");
    // A catalogue is built from the given files alone. That is why a vehicle with the default
    // profile "viessmann" fails here, although the built-in catalogue has a profile of that name.
    // For the missing state, the module is first given a second default_state and then loses the
    // original one, which leaves only "green".
    struct Case {
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {{good, profile("", "p")}, "profile p twice"},
        {{good, module(R"(, "id": "m")")}, "cars/f1.json: duplicate field `id` at line 1 column 258"},
        {{good, module(""), module("")}, "IR module m twice"},
        {{good, vehicle(R"(, "profile": "p")"), vehicle(R"(, "profile": "p")")}, "vehicle v twice"},
        {{profile("", "p", R"([{"code": "N", "does": "stop", "function": "horn", "name": {}}])")},
         "profile p: sequence N names function horn, which it does not have"},
        {{profile("", "p", R"([{"code": "S", "does": "log", "also": [{"does": "function_on", "function": "x"}], "name": {}}])")},
         "profile p: sequence S names function x, which it does not have"},
        {{profile(R"(, "magnet_patterns": ["N", "SS"])")}, "profile p: magnet pattern SS is not one of its sequences"},
        {{module("")}, "IR module m: no profile p"},
        {{good, without(module(R"(, "default_state": "green")"), R"(, "default_state": "red")")},
         "IR module m: no state green"},
        {{good, module(R"(, "presets": [{"id": "c", "name": {}, "states": [{"name": "red", "sends": [[{"cmd": "brake"}]]}]}])")},
         "IR module m: profile p has no command brake"},
        {{good, module(R"(, "presets": [{"id": "c", "name": {}, "states": [{"name": "green", "sends": []}]}])")},
         "IR module m preset c: no state red"},
        {{vehicle()}, "vehicle v: no profile viessmann"},
        {{good, R"({"vehicles": [{"id": "v", "links": [], "arm_mm": 1, "min_radius_mm": 1, "cruise_mm_s": 1,
                    "accel_mm_s2": 1, "decel_mm_s2": 1, "stop_decel_mm_s2": 1, "brake_mm_s": 1,
                    "hall_behind_mm": 1, "hall_right_mm": 1, "hall_radius_mm": 1, "profile": "p"}]})"},
         "vehicle v: no links"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> ids;
        // All ids are stored before the first entry refers to one, so the growing list cannot move
        // a string that an entry might only view.
        std::vector<CarFileText> files;
        for (std::size_t i = 0; i < c.files.size(); ++i)
            ids.push_back("f" + std::to_string(i));
        for (std::size_t i = 0; i < c.files.size(); ++i)
            files.push_back({ids[i], c.files[i]});
        auto built = CarCatalogue::build(files);
        // Stops the test at the first set of files that is accepted by mistake, because there
        // would be no error to compare.
        ASSERT_FALSE(built.ok()) << c.error;
        EXPECT_EQ(built.error(), c.error);
    }
    // The vehicle is pointed at "p", the only profile in this set. The texts are kept in named
    // variables that live as long as the list of files built from them.
    const std::string m = module(""), v = vehicle(R"(, "profile": "p")");
    std::vector<CarFileText> ok{{"a", good}, {"b", m}, {"c", v}};
    auto built = CarCatalogue::build(ok);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built->ir_modules.size(), 1u);
}

} // namespace
