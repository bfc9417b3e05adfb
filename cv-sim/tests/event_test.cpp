/*
 * Checks how events and commands are written as JSON and read back, and how the bounded event log
 * drops old entries. The JSON tests compare exact text or make a round trip back to an equal
 * value. Lists of every kind are generated from the variants' types, so a new alternative joins
 * the round trips without being added by hand. The log tests push numbered events and use those
 * numbers to tell which ones are still held.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cv/json/codec.hpp"
#include "cv/sim/codecs.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/event_log.hpp"

namespace cv::sim {
namespace {

TEST(EventLine, KeysInTheirWrittenOrder) {
    struct Case {
        SimEvent event;
        const char *line;
    };
    // The time and kind come first, then the kind's own fields. An empty optional leaves its key
    // out instead of writing null, and the real 40.0 keeps its decimal point.
    const Case cases[] = {
        {{10, event::Sensor{1, true, "s0", std::nullopt}},
         R"({"t_ms":10,"kind":"Sensor","address":1,"active":true,"sensor":"s0"})"},
        {{0, event::Sensor{7, false, "T track 2", "A"}},
         R"({"t_ms":0,"kind":"Sensor","address":7,"active":false,"sensor":"T track 2","interface":"A"})"},
        {{20, event::Command{cmd::LocoSpeed{3, 40.0, true, "ov-7"}, "B"}},
         R"({"t_ms":20,"kind":"Command","command":{"type":"LocoSpeed","address":3,"percent":40.0,"forward":true,"loco":"ov-7"},"interface":"B"})"},
        {{0, event::Command{cmd::EmergencyStop{}, std::nullopt}},
         R"({"t_ms":0,"kind":"Command","command":{"type":"EmergencyStop"}})"},
        {{30, event::AccessoryState{10, Position::Red, std::nullopt}},
         R"({"t_ms":30,"kind":"AccessoryState","address":10,"position":"Red"})"},
        {{40, event::Stalled{"F1", 2.5}},
         R"({"t_ms":40,"kind":"Stalled","train":"F1","grade_pct":2.5})"},
        {{50, event::Coupled{"F1", "L5"}},
         R"({"t_ms":50,"kind":"Coupled","train":"F1","with":"L5"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(event_line(c.event), c.line);
}

TEST(EventLine, KindAloneDropsTheTime) {
    EXPECT_EQ(event_kind_text(event::Collision{{"F1", "F2"}}),
              R"({"kind":"Collision","trains":["F1","F2"]})");
    EXPECT_EQ(event_kind_text(event::Power{false, "A"}),
              R"({"kind":"Power","on":false,"interface":"A"})");
    EXPECT_EQ(kind_name(event::CarLostGuide{}), "CarLostGuide");
}

// One event of every kind, from the variant itself.
template <std::size_t... I> std::vector<SimEvent> one_of_each(std::index_sequence<I...>) {
    return {SimEvent{10 * I, std::variant_alternative_t<I, EventKind>{}}...};
}

TEST(EventLine, EveryKindReadsBack) {
    std::vector<SimEvent> all =
        one_of_each(std::make_index_sequence<std::variant_size_v<EventKind>>{});
    // The number of kinds is fixed here, so adding or removing one fails the test until this count
    // is updated.
    ASSERT_EQ(all.size(), 23u);
    // Some values that are not defaults: interfaces, nested commands, lists, reals.
    all.push_back({5, event::Command{cmd::SetTurnout{"t1", "turnout"}, "A"}});
    all.push_back({6, event::TwoTrainsInBlock{"B1", {"F1", "F2"}}});
    all.push_back({7, event::ContactLost{"F1", "e3", 512.5}});
    all.push_back({8, event::CarTrigger{"c1", "m1", "stop", "stop", 1.5, -2.25, 100}});
    for (const SimEvent &e : all) {
        auto back = json::from_text<SimEvent>(event_line(e));
        // A failed parse has no value, so this check must end the test before `*back` is read.
        ASSERT_TRUE(back.ok()) << back.error() << " in " << event_line(e);
        EXPECT_EQ(*back, e) << event_line(e);
    }
}

template <std::size_t... I> std::vector<Command> one_of_each_command(std::index_sequence<I...>) {
    return {Command{std::variant_alternative_t<I, Command>{}}...};
}

TEST(CommandJson, TheProtocolsForm) {
    struct Case {
        const char *text;
        std::optional<Command> command;
    };
    // An entry without a command must be refused. Keys may come in another order and null counts
    // as absent, but a required key may not be missing. 65536 is too large for a function number,
    // 3.0 is no integer address although 40 is accepted as a real percent, and position names are
    // case-sensitive.
    const Case cases[] = {
        {R"({"on":true,"type":"Power"})", cmd::Power{true}},
        {R"({"type":"Power"})", std::nullopt},
        {R"({"type":"EmergencyStop"})", cmd::EmergencyStop{}},
        {R"({"type":"EmergencyStop","address":null,"loco":"x"})",
         cmd::EmergencyStop{std::nullopt, "x"}},
        {R"({"type":"LocoFunction","address":3,"f":65536,"on":true})", std::nullopt},
        {R"({"type":"LocoFunction","address":3,"f":0,"on":true})",
         cmd::LocoFunction{3, 0, true, {}}},
        {R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})",
         cmd::LocoSpeed{3, 40, true, {}}},
        {R"({"type":"LocoSpeed","address":3.0,"percent":40,"forward":true})", std::nullopt},
        {R"({"type":"Accessory","address":5,"position":"red"})", std::nullopt},
        {R"({"type":"Accessory","address":5,"position":"Green"})",
         cmd::Accessory{5, Position::Green}},
        {R"({"type":"SetTurnout","id":"t1","position":"turnout"})",
         cmd::SetTurnout{"t1", "turnout"}},
        {R"({"type":"Teleport"})", std::nullopt},
    };
    for (const Case &c : cases) {
        auto got = json::from_text<Command>(c.text);
        EXPECT_EQ(got.ok(), c.command.has_value()) << c.text;
        if (got.ok() && c.command) {
            EXPECT_EQ(*got, *c.command) << c.text;
        }
    }
    for (const Command &c :
         one_of_each_command(std::make_index_sequence<std::variant_size_v<Command>>{})) {
        auto back = json::from_text<Command>(json::to_text(c, false));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, c) << json::to_text(c, false);
    }
    EXPECT_EQ(json::to_text(Command{cmd::LocoFunction{3, 2, false, "ov"}}, false),
              R"({"type":"LocoFunction","address":3,"f":2,"on":false,"loco":"ov"})");
}

TEST(EventLine, UnknownKindIsRefused) {
    auto bad = json::from_text<SimEvent>(R"({"t_ms":1,"kind":"Teleported"})");
    ASSERT_FALSE(bad.ok());
    // The message has to quote the unknown kind, so a reader can tell which one was refused.
    EXPECT_NE(bad.error().find("Teleported"), std::string::npos) << bad.error();
}

// The bounded event log: indices from the first event ever logged, the
// latest events held within a count and a memory bound.

SimEvent ignored(u64 i, std::size_t pad = 0) {
    // The number appears in the reason and, times ten, in the time. `pad` lengthens the text so
    // that an event takes more memory.
    return {i * 10, event::Ignored{"r" + std::to_string(i) + std::string(pad, 'x')}};
}

std::vector<std::string> reasons(const EventLog &log) {
    std::vector<std::string> out;
    for (const SimEvent &e : log)
        out.push_back(std::get<event::Ignored>(e.kind).reason);
    return out;
}

TEST(EventLog, LetsTheOldestGoAndKeepsTheIndices) {
    // The count of 3 is the bound at work here. After five events `size` says 5, all ever logged,
    // while `held` says 3 and `first` says 2. Indices do not shift: `log[2]` is still r2, and 5 is
    // not held because it has not been logged yet.
    EventLog log(3, kMaxHeldBytes);
    EXPECT_TRUE(log.empty());
    for (u64 i = 0; i < 3; ++i)
        log.push_back(ignored(i));
    EXPECT_EQ(log.first(), 0u);
    for (u64 i = 3; i < 5; ++i)
        log.push_back(ignored(i));
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(log.first(), 2u);
    EXPECT_EQ(log.held(), 3u);
    EXPECT_FALSE(log.holds(1));
    EXPECT_TRUE(log.holds(2));
    EXPECT_FALSE(log.holds(5));
    EXPECT_EQ(std::get<event::Ignored>(log[2].kind).reason, "r2");
    EXPECT_EQ(std::get<event::Ignored>(log[4].kind).reason, "r4");
    EXPECT_EQ(reasons(log), (std::vector<std::string>{"r2", "r3", "r4"}));
    EXPECT_EQ(log.front(), ignored(2));
    EXPECT_EQ(log.back(), ignored(4));
}

TEST(EventLog, CountsWhatEventsHoldOutsideThemselves) {
    const std::string long_text(1000, 'x');
    struct Case {
        const char *what;
        EventKind kind;
        std::size_t at_least; // beyond the event's own size
    };
    const Case cases[] = {
        {"short text", event::Ignored{"r"}, 0},
        {"long text", event::Ignored{long_text}, 1000},
        {"an optional text", event::Power{true, long_text}, 1000},
        {"a command's text", event::Command{cmd::SetTurnout{long_text, long_text}, std::nullopt}, 2000},
        {"a list of texts", event::TwoTrainsInBlock{"B1", {long_text, long_text, long_text}}, 3000},
    };
    for (const Case &c : cases) {
        // Text as short as r fits inside the string object, so it adds nothing to the event's
        // size. Longer text counts with its heap memory; the upper limit leaves room for spare
        // capacity and list elements. For 3000 bytes of text the extra must stay below 2 * 3000 +
        // 200 = 6200.
        const std::size_t n = event_footprint({0, c.kind});
        EXPECT_GE(n, sizeof(SimEvent) + c.at_least) << c.what;
        if (c.at_least == 0)
            EXPECT_EQ(n, sizeof(SimEvent)) << c.what;
        else
            EXPECT_LT(n, sizeof(SimEvent) + 2 * c.at_least + 200) << c.what;
    }

    // A bound of three long events holds three; the latest is held even
    // when it alone is above the bound.
    EventLog log(100, 3 * event_footprint(ignored(0, 1000)) + 10);
    for (u64 i = 0; i < 6; ++i)
        log.push_back(ignored(i, 1000));
    EXPECT_EQ(log.held(), 3u);
    EXPECT_EQ(log.first(), 3u);
    EXPECT_LE(log.held_bytes(), 3 * event_footprint(ignored(0, 1000)) + 10);
    EventLog tiny(100, 1);
    tiny.push_back(ignored(0));
    tiny.push_back(ignored(1));
    EXPECT_EQ(reasons(tiny), std::vector<std::string>{"r1"});
}

TEST(EventLog, DefaultBoundsHoldAFlood) {
    EventLog log;
    // Each event counts at least its own size, so this many cannot fit in the memory bound and the
    // oldest must go, whichever bound is reached first. The time equals the index, which lets the
    // last check compare the front event with `first`.
    const u64 n = kMaxHeldBytes / sizeof(SimEvent) + 1000;
    for (u64 i = 0; i < n; ++i)
        log.push_back({i, event::Power{i % 2 == 0, std::nullopt}});
    EXPECT_EQ(log.size(), n);
    EXPECT_GT(log.first(), 0u);
    EXPECT_LE(log.held(), kMaxHeldEvents);
    EXPECT_LE(log.held_bytes(), kMaxHeldBytes);
    EXPECT_EQ(log.back().t_ms, n - 1);
    EXPECT_EQ(log.front().t_ms, log.first());
}

} // namespace
} // namespace cv::sim
