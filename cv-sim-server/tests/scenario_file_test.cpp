// The scenario file: defaults, both record forms and the reader's errors.

#include <gtest/gtest.h>

#include "cv/server/scenario.hpp"

namespace cv::server::scenario {
namespace {

// Holds the three members a scenario must have and no others. The closing brace must stay the last
// character, because with() inserts in front of it.
constexpr const char *kMinimal = R"({"layout": "l.json", "trains": "t.json", "max_sim_time_ms": 1000})";

// The minimal scenario with one more member (text after a comma).
std::string with(const std::string &member) {
    // Inserting at size() - 1 lands just before the closing brace, so "seed": 1 gives {...,
    // "max_sim_time_ms": 1000, "seed": 1}. The member goes in as raw text, unchecked, which lets
    // the error table pass in duplicates and wrong types.
    std::string s = kMinimal;
    s.insert(s.size() - 1, ", " + member);
    return s;
}

TEST(ScenarioFile, MinimalAndWorkedExample) {
    auto m = Scenario::from_json(kMinimal);
    ASSERT_TRUE(m.ok()) << m.error();
    // Three fields are set on a default-constructed Scenario, so the comparison also proves that
    // the reader leaves members absent from the text at their C++ defaults.
    Scenario expected;
    expected.layout = "l.json";
    expected.trains = "t.json";
    expected.max_sim_time_ms = 1000;
    EXPECT_EQ(*m, expected);

    // Three unknown members are planted at different depths: "extra" at the top, "x" inside front
    // and "unknown" inside a trigger. The reader has to skip them all. Records appear both as
    // objects with a "type" and as arrays that start with the kind and then list the fields in
    // order.
    auto w = Scenario::from_json(R"({
      "name": "stop at 12", "layout": "demo.cv-layout.json", "trains": "demo.cv-trains.json", "seed": 7,
      "max_sim_time_ms": 120000, "extra": {"any": [1, 2]},
      "placements": [{"consist": "F1", "front": {"edge": "e0", "offset_mm": 150.0, "heading": "AtoB", "x": 1}}],
      "turnouts": [["t1", "straight"]],
      "script": [
        {"on": {"type": "At", "t_ms": 0},
         "commands": [{"type": "Power", "on": true}, {"type": "LocoSpeed", "address": 3, "percent": 40, "forward": true}]},
        {"on": {"address": 12, "type": "Sensor", "delay_ms": 500, "unknown": null},
         "commands": [["LocoSpeed", 3, 0, true]]}
      ],
      "expect": [
        {"type": "SensorActiveBy", "address": 12, "by_ms": 60000},
        {"type": "TrainInBlockBy", "train": "F1", "block": "B2", "whole": true, "by_ms": 90000},
        ["NoEvents", ["Collision"]],
        {"type": "EventOccurs", "kind": "Power", "by_ms": null}
      ]
    })");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->seed, 7u);
    // The text names no time_factor, so this is the default.
    EXPECT_EQ(w->time_factor, 1.0);
    ASSERT_EQ(w->placements.size(), 1u);
    EXPECT_TRUE(w->placements[0].covers.empty());
    EXPECT_EQ(w->turnouts, (std::vector<std::pair<std::string, std::string>>{{"t1", "straight"}}));
    ASSERT_EQ(w->script.size(), 2u);
    EXPECT_FALSE(w->script[1].repeat);
    // The trigger's text has no "active" and puts "type" after "address". An absent active reads
    // as true, and the kind need not come first.
    EXPECT_EQ(std::get<trigger::Sensor>(w->script[1].on), (trigger::Sensor{12, true, 500}));
    // Array form: in ["LocoSpeed", 3, 0, true] the values are address, percent and forward by
    // position, and the integer 0 is accepted for the floating-point percent.
    EXPECT_EQ(std::get<sim::cmd::LocoSpeed>(w->script[1].commands[0]).percent, 0.0);
    ASSERT_EQ(w->expect.size(), 4u);
    EXPECT_EQ(std::get<expect::NoEvents>(w->expect[2]).kinds, std::vector<std::string>{"Collision"});
    // An explicit null leaves by_ms empty, meaning no deadline. The name member is not so lenient:
    // null there is an error, as the table below shows.
    EXPECT_FALSE(std::get<expect::EventOccurs>(w->expect[3]).by_ms);

    auto tf = Scenario::from_json(with(R"("time_factor": 2)"));
    ASSERT_TRUE(tf.ok());
    EXPECT_EQ(tf->time_factor, 2.0);
}

TEST(ScenarioFile, Errors) {
    // The second string is a fragment looked up in the error, not the whole message, so a row can
    // leave out the position or the rest of a long list.
    struct Case {
        std::string text;
        std::string error_has;
    };
    // Some neighbouring rows differ on purpose. A turnout pair that is too short reports its
    // length, while one that is too long reports trailing characters. A byte order mark is not
    // skipped, so it fails at column 1. The limit row is one above the largest time accepted at
    // the end of this test.
    const Case cases[] = {
        {R"({"layout": "l", "trains": "t"})", "missing field `max_sim_time_ms`"},
        {R"({"trains": "t"})", "missing field `layout`"},
        {with(R"("name": null)"), "invalid type: null, expected a string"},
        {with(R"("seed": -1)"), "invalid value: integer `-1`, expected u64"},
        {with(R"("seed": 1.5)"), "invalid type: floating point `1.5`, expected u64"},
        {with(R"("seed": 1, "seed": 2)"), "duplicate field `seed`"},
        {with(R"("script": [{"on": {"t_ms": 1}, "commands": []}])"), "missing field `type`"},
        {with(R"("script": [{"on": {"type": "at", "t_ms": 1}, "commands": []}])"),
         "unknown variant `at`, expected `At` or `Sensor`"},
        {with(R"("script": [{"on": {"type": "Sensor", "address": 70000}, "commands": []}])"),
         "invalid value: integer `70000`, expected u16"},
        {with(R"("script": [{"on": ["At", 0], "commands": [{"type": "LocoSpeed", "address": 3, "forward": true}]}])"),
         "missing field `percent`"},
        {with(R"("placements": [{"consist": "F1", "front": {"edge": "e0", "offset_mm": 1, "heading": "atob"}}])"),
         "unknown variant `atob`, expected `AtoB` or `BtoA`"},
        {with(R"("placements": [{"consist": "F1", "front": {"edge": "e0", "offset_mm": 1, "heading": 5}}])"),
         "expected value"},
        {with(R"("turnouts": [["t1"]])"), "invalid length 1, expected a tuple of size 2"},
        {with(R"("turnouts": [["t1", "a", "b"]])"), "trailing characters"},
        {std::string(kMinimal) + " x", "trailing characters"},
        {"\xEF\xBB\xBF" + std::string(kMinimal), "expected value at line 1 column 1"},
        {R"({"layout": "l", "trains": "t", "max_sim_time_ms": 86400001})", "max_sim_time_ms"},
        {R"({"layout": "l", "trains": "t",)", "line 1"},
        // A kind spelled wrong would match no event, and the check would
        // pass (NoEvents) or fail (EventOccurs) for nothing that happened.
        {with(R"("expect": [{"type": "NoEvents", "kinds": ["Sensor", "collision"]}])"),
         "unknown event kind \"collision\": the kinds are Command, Sensor, TurnoutMoved, "},
        {with(R"("expect": [["EventOccurs", "Colision", 10]])"), "unknown event kind \"Colision\": "},
    };
    for (const Case &c : cases) {
        auto s = Scenario::from_json(c.text);
        // This has to be an ASSERT: the lines below read error(), which needs a failed result.
        ASSERT_FALSE(s.ok()) << c.text;
        EXPECT_NE(s.error().find(c.error_has), std::string::npos) << c.text << "\n" << s.error();
        // Errors about meaning, such as an unknown event kind or a time over the limit, must carry
        // a position just as syntax errors do.
        EXPECT_NE(s.error().find(" at line "), std::string::npos) << s.error();
    }
    // The bound is inclusive: 86400000 ms, which is 24 hours, is accepted and 86400001 is refused.
    EXPECT_TRUE(Scenario::from_json(R"({"layout": "l", "trains": "t", "max_sim_time_ms": 86400000})").ok());
}

} // namespace
} // namespace cv::server::scenario
