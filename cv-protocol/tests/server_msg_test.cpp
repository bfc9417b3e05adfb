#include "cv/protocol/server_msg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cv/protocol/answers.hpp"
#include "cv/protocol/codecs.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"

namespace cv::protocol {
namespace {

using sim::Frame;
using sim::FrameCable;
using sim::FrameCar;
using sim::FrameTable;
using sim::FrameTrain;
using sim::FrameVehicle;
using sim::Point;

json::Value obj(std::vector<json::Member> m) {
    // Built out of order on purpose: the line must sort it.
    return json::Value(json::Object(std::move(m)));
}

struct Line {
    ServerMsg msg;
    std::string want;
};

TEST(ServerMsgLine, EveryVariantWithItsOmissions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Line cases[] = {
        {msg::Welcome{.layout_name = "Station"},
         R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"Station"})"},
        {msg::Sensor{12, true, 48210, std::nullopt},
         R"({"type":"Sensor","address":12,"active":true,"sim_time_ms":48210})"},
        {msg::Sensor{3, false, 0, "cs2"},
         R"({"type":"Sensor","address":3,"active":false,"sim_time_ms":0,"interface":"cs2"})"},
        {msg::AccessoryState{10, sim::Position::Green, std::nullopt},
         R"({"type":"AccessoryState","address":10,"position":"Green"})"},
        {msg::Power{false, PowerReason::external, std::nullopt},
         R"({"type":"Power","on":false,"reason":"external"})"},
        {msg::Power{true, PowerReason::connect, "cs"},
         R"({"type":"Power","on":true,"reason":"connect","interface":"cs"})"},
        {msg::SensorSnapshot{{}, 0, {}}, R"({"type":"SensorSnapshot","active":[],"sim_time_ms":0})"},
        {msg::SensorSnapshot{{1, 4}, 20, {{"a", 2}}},
         R"({"type":"SensorSnapshot","active":[1,4],"sim_time_ms":20,"on_interfaces":[["a",2]]})"},
        {msg::QueryResult{"x", obj({{"b", 1}, {"a", obj({{"d", nan}, {"c", "\n\t"}})}})},
         R"({"type":"QueryResult","what":"x","data":{"a":{"c":"\n\t","d":null},"b":1}})"},
        {msg::Event{obj({{"t_ms", 10}, {"kind", "Collision"}})},
         R"({"type":"Event","event":{"kind":"Collision","t_ms":10}})"},
        {msg::Error{"too many connections"}, R"({"type":"Error","message":"too many connections"})"},
        {msg::BusRequest{"ask", obj({{"z", 1}, {"y", 2}})},
         R"({"type":"BusRequest","topic":"ask","payload":{"y":2,"z":1}})"},
        {msg::EditResult{std::nullopt, true, "", json::Value()}, R"({"type":"EditResult","ok":true})"},
        {msg::EditResult{7, true, "", json::Value()},
         R"({"type":"EditResult","request_id":7,"ok":true})"},
        {msg::EditResult{std::nullopt, false, "nothing to undo", json::Value()},
         R"({"type":"EditResult","ok":false,"message":"nothing to undo"})"},
        {msg::EditResult{1, true, "", obj({{"state", 1}})},
         R"({"type":"EditResult","request_id":1,"ok":true,"result":{"state":1}})"},
        {msg::LayoutChanged{1}, R"({"type":"LayoutChanged","revision":1})"},
        {msg::Window{-5, 0, 800, 600, true},
         R"({"type":"Window","x":-5,"y":0,"width":800,"height":600,"front":true})"},
        {msg::Photo{}, R"({"type":"Photo"})"},
        {msg::Photo{PhotoView{"p.jpg", {1, 2, 3}, {0, 0, 0}, 60, 0.5}},
         R"({"type":"Photo","photo":{"path":"p.jpg","camera":[1.0,2.0,3.0],"target":[0.0,0.0,0.0],"fov_deg":60.0,"opacity":0.5}})"},
        {msg::Selection{{}, std::nullopt, false, "editor"},
         R"({"type":"Selection","ids":[],"from":"editor"})"},
        {msg::Selection{{"e1"}, "n2", true, "Grüße"},
         R"({"type":"Selection","ids":["e1"],"hover":"n2","look_at":true,"from":"Grüße"})"},
    };
    for (const Line &c : cases) {
        std::string line = c.msg.to_line();
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.substr(0, line.size() - 1), c.want);
        // One line: nothing but the last byte is a line feed.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

TEST(ServerMsgLine, ReadsBackForTheClientsThatDecodeIt) {
    ServerMsg m = msg::EditResult{9, false, "bad", json::Value()};
    auto back = json::from_text<ServerMsgKind>(m.to_line());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, m.kind);
}

Frame bare_frame() {
    Frame f;
    f.sim_time_ms = 120;
    f.running = false;
    f.time_factor = 2;
    f.power = true;
    return f;
}

TEST(FrameLine, OnlyTheSevenAlwaysPresentMembersWhenNothingElseMoves) {
    EXPECT_EQ(ServerMsg(bare_frame()).to_line(),
              R"({"type":"Frame","sim_time_ms":120,"running":false,"time_factor":2.0,"power":true,"trains":[],"turnouts":[],"occupied":[]})"
              "\n");
}

TEST(FrameLine, NestedRecordsInOrderWithTheirOmissions) {
    Frame f = bare_frame();
    FrameVehicle bare{"c1", false, {}, std::nullopt, std::nullopt, {}, false};
    FrameVehicle full{"l1", true, {{"e1", 0, 12.5}}, Point{1, 2, 3}, Point{4, 5, 6}, {{7, 8, 9}}, true};
    f.trains = {FrameTrain{"T", 40, false, std::nullopt, {bare}}, FrameTrain{"U", 0, true, false, {full}}};
    f.turnouts = {{"t1", "?", true}};
    f.occupied = {"s1"};
    f.signals = {{"sig", ""}};
    f.tables = {FrameTable{"tt", "stop1", std::nullopt, false}, FrameTable{"tt2", "?", 90, true}};
    f.cable_cars = {FrameCable{"cc", {{0.1, 0.2, 0.3}}, false}};
    f.cars = {FrameCar{"car", "bus", {0, 0, 0}, {1, 0, 0}, {}, 5, 10, "cruising", {}}};
    f.ir_states = {{"ir", "on"}};
    f.barriers_down = {7};
    const std::string want =
        R"({"type":"Frame","sim_time_ms":120,"running":false,"time_factor":2.0,"power":true,)"
        R"("trains":[{"id":"T","speed_mm_s":40.0,"vehicles":[{"id":"c1","detected":false,"intervals":[]}]},)"
        R"({"id":"U","speed_mm_s":0.0,"backwards":true,"headlights":false,"vehicles":[{"id":"l1","detected":true,)"
        R"("intervals":[["e1",0.0,12.5]],"front":[1.0,2.0,3.0],"rear":[4.0,5.0,6.0],"joints":[[7.0,8.0,9.0]],"reversed":true}]}],)"
        R"("turnouts":[["t1","?",true]],"occupied":["s1"],"signals":[["sig",""]],)"
        R"("tables":[{"id":"tt","position":"stop1"},{"id":"tt2","position":"?","angle_deg":90.0,"moving":true}],)"
        R"("cable_cars":[{"id":"cc","cabins":[[0.1,0.2,0.3]]}],)"
        R"("cars":[{"id":"car","vehicle":"bus","front":[0.0,0.0,0.0],"rear":[1.0,0.0,0.0],"steering_deg":5.0,"speed_mm_s":10.0,"state":"cruising"}],)"
        R"("ir_states":[["ir","on"]],"barriers_down":[7]})"
        "\n";
    EXPECT_EQ(ServerMsg(f).to_line(), want);
    auto back = json::from_text<ServerMsgKind>(want);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(std::get<Frame>(*back), f);
}

// What a viewer reads back is the frame the simulator built: every list
// filled, and the frame of a simulator with a train on the track.
TEST(FrameLine, EveryMemberReadsBack) {
    Frame f = bare_frame();
    f.running = true;
    FrameVehicle v{"l1", true, {{"e1", 0.25, 12.5}, {"e2", 0, 3}}, Point{1, 2, 3}, std::nullopt,
                   {{7, 8, 9}}, false};
    f.trains = {FrameTrain{"T", -40.5, true, true, {v}}};
    f.turnouts = {{"t1", "straight", false}, {"t2", "?", true}};
    f.occupied = {"s1", "s2"};
    f.signals = {{"sig", "Hp1"}};
    f.lights = {"lamp"};
    f.tables = {FrameTable{"tt", "stop1", 12.5, true}};
    f.cable_cars = {FrameCable{"cc", {{0.1, 0.2, 0.3}, {1, 2, 3}}, true}};
    const sim::FrameLink trailer{{2, 0, 0}, {3, 0, 0}};
    f.cars = {FrameCar{"car", "bus", {0, 0, 0}, {1, 0, 0}, {trailer}, -5, 10, "following",
                       {"light", "horn"}}};
    f.ir_lit = {"ir.out1"};
    f.ir_states = {{"ir", "on"}};
    f.barriers_down = {7, 9};
    const std::string line = ServerMsg(f).to_line();
    for (const char *part : {R"("trailers":[{"front":[2.0,0.0,0.0],"rear":[3.0,0.0,0.0]}],)",
                             R"("cabins":[[0.1,0.2,0.3],[1.0,2.0,3.0]],"running":true)"})
        EXPECT_NE(line.find(part), std::string::npos) << line;

    auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    ASSERT_TRUE(s.ok()) << s.error();
    s->set_trains(sim::demo::trains());
    ASSERT_FALSE(s->place(s->trains_file.placements[0]));
    const Frame made = s->frame(true, 1.5);
    ASSERT_EQ(made.trains.size(), 1u);
    ASSERT_FALSE(made.trains[0].vehicles.empty());

    for (const Frame &want : {f, made}) {
        const std::string text = ServerMsg(want).to_line();
        auto back = ServerMsg::from_line(std::string_view(text).substr(0, text.size() - 1));
        ASSERT_TRUE(back.ok()) << back.error();
        ASSERT_TRUE(std::holds_alternative<Frame>(back->kind)) << text;
        EXPECT_EQ(std::get<Frame>(back->kind), want) << text;
    }
}

TEST(FrameLine, NonFiniteNumbersAreNull) {
    Frame f = bare_frame();
    f.time_factor = std::numeric_limits<double>::infinity();
    f.trains = {FrameTrain{"T", std::nan(""), false, std::nullopt, {}}};
    std::string line = ServerMsg(f).to_line();
    EXPECT_NE(line.find(R"("time_factor":null)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("speed_mm_s":null)"), std::string::npos) << line;
}

TEST(EventForms, ValueFormSortsKindOnlyAndLineKeepOrder) {
    sim::SimEvent sensor{30, sim::event::Sensor{4, true, "s3", "cs"}};
    EXPECT_EQ(json::to_string(event_value(sensor), false),
              R"({"active":true,"address":4,"interface":"cs","kind":"Sensor","sensor":"s3","t_ms":30})");
    EXPECT_EQ(sim::event_line(sensor),
              R"({"t_ms":30,"kind":"Sensor","address":4,"active":true,"sensor":"s3","interface":"cs"})");
    sim::SimEvent cmd{0, sim::event::Command{sim::cmd::LocoSpeed{3, 50, true, "br01"}, std::nullopt}};
    EXPECT_EQ(json::to_string(event_value(cmd), false),
              R"({"command":{"address":3,"forward":true,"loco":"br01","percent":50.0,"type":"LocoSpeed"},"kind":"Command","t_ms":0})");
    sim::EventKind collision = sim::event::Collision{{"A", "B"}};
    EXPECT_EQ(sim::event_kind_text(collision), R"({"kind":"Collision","trains":["A","B"]})");
    sim::SimEvent two{5, sim::event::TwoTrainsInBlock{"B1", {"A", "B"}}};
    EXPECT_EQ(ServerMsg(msg::Event{event_value(two)}).to_line(),
              R"({"type":"Event","event":{"block":"B1","kind":"TwoTrainsInBlock","t_ms":5,"trains":["A","B"]}})"
              "\n");
}

TEST(AnswerRecords, SortedOnTheWire) {
    Placement p{"ic2", TrackPos{"12.1", 40, Dir::AtoB}, {}};
    EXPECT_EQ(json::to_string(to_value(p), false),
              R"({"consist":"ic2","front":{"edge":"12.1","heading":"AtoB","offset_mm":40.0}})");
    sim::GradeRun made{"r1", "e4", 2.5, "F1", 500, 200, 150, std::nullopt, "ok"};
    EXPECT_EQ(json::to_string(to_value(made), false),
              R"({"edge":"e4","entry_speed_mm_s":200.0,"grade_pct":2.5,"min_speed_mm_s":150.0,"run":"r1","text":"ok","train":"F1","train_length_mm":500.0})");
    sim::GradeRun stalled = made;
    stalled.stalled_at_mm = 120;
    EXPECT_NE(json::to_string(to_value(stalled), false).find(R"("run":"r1","stalled_at_mm":120.0,"text")"),
              std::string::npos);
    // A client reads the climbs back as the simulator's own records.
    for (const sim::GradeRun &run : {made, stalled}) {
        auto back = json::read<sim::GradeRun>(to_value(run));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, run);
    }
    EXPECT_EQ(to_value(Dir::BtoA), json::Value("BtoA"));
    EXPECT_EQ(to_value(Role::Viewer), json::Value("viewer"));
}

} // namespace
} // namespace cv::protocol
