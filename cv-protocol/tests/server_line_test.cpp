// Reading the server's lines back, as cv-mcp does.
#include "cv/protocol/server_msg.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cv/json/codec.hpp"
#include "cv/json/parse.hpp"
#include "cv/protocol/codecs.hpp"

namespace cv::protocol {
namespace {

template <class M>
M line_as(std::string_view line) {
    auto r = ServerMsg::from_line(line);
    EXPECT_TRUE(r.ok()) << line << ": " << (r.ok() ? "" : r.error());
    if (!r.ok())
        return M{};
    const M *m = std::get_if<M>(&r->kind);
    EXPECT_NE(m, nullptr) << line;
    return m ? *m : M{};
}

TEST(ServerMsgFromLine, DecodesWithDefaultsAndSkipsUnknownMembers) {
    EXPECT_EQ(line_as<msg::Error>(R"({"type":"Error","message":"x"})").message, "x");
    EXPECT_EQ(line_as<msg::Error>(R"({"message":"x","type":"Error"})").message, "x");
    EXPECT_EQ(line_as<msg::LayoutChanged>(R"({"type":"LayoutChanged","revision":3,"extra":[1,{}]})")
                  .revision,
              3u);
    EXPECT_EQ(line_as<msg::LayoutChanged>(R"(["LayoutChanged",7])").revision, 7u);
    auto er = line_as<msg::EditResult>(R"({"type":"EditResult","ok":true})");
    EXPECT_EQ(er.request_id, std::nullopt);
    EXPECT_EQ(er.message, "");
    EXPECT_TRUE(er.result.is_null());
    EXPECT_TRUE(line_as<msg::QueryResult>(R"({"type":"QueryResult","what":"state","data":null})")
                    .data.is_null());
    EXPECT_EQ(line_as<msg::Sensor>(R"({"type":"Sensor","address":65535,"active":true,"sim_time_ms":1,"interface":null})")
                  .address,
              65535);
    EXPECT_FALSE(line_as<msg::Window>(R"({"type":"Window","x":1,"y":2,"width":3,"height":4})").front);
    EXPECT_TRUE(line_as<msg::SensorSnapshot>(R"({"type":"SensorSnapshot","active":[],"sim_time_ms":0})")
                    .on_interfaces.empty());
    EXPECT_EQ(line_as<msg::AccessoryState>(R"({"type":"AccessoryState","address":1,"position":{"Red":null}})")
                  .position,
              sim::Position::Red);
    // Generic values come back in key order.
    auto q = line_as<msg::QueryResult>(R"({"type":"QueryResult","what":"x","data":{"b":1,"a":2}})");
    EXPECT_EQ(ServerMsg{q}.to_line(), "{\"type\":\"QueryResult\",\"what\":\"x\",\"data\":{\"a\":2,\"b\":1}}\n");
}

TEST(ServerMsgFromLine, RefusesWhatTheRulesRefuse) {
    const char *bad[] = {
        R"({"type":"error","message":"x"})",
        R"({"message":"x"})",
        R"({"type":"Error","type":"Error","message":"x"})",
        R"({"type":7})",
        R"({"type":"LayoutChanged"})",
        R"({"type":"LayoutChanged","revision":-1})",
        R"({"type":"LayoutChanged","revision":3.0})",
        R"({"type":"EditResult","request_id":5,"ok":false,"message":null})",
        R"({"type":"QueryResult","what":"state"})",
        R"({"type":"Sensor","address":65536,"active":true,"sim_time_ms":1})",
        R"({"type":"Sensor","address":5.0,"active":true,"sim_time_ms":1})",
        R"({"type":"Window","x":1.5,"y":2,"width":3,"height":4})",
        R"({"type":"SensorSnapshot","active":[],"sim_time_ms":0,"on_interfaces":[["a"]]})",
        R"({"type":"Power","on":true,"reason":"Command"})",
        R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":null})",
        R"({"type":"Error","message":"x"} x)",
        R"({"type":"Error","message":"x","message":"y"})",
        "",
        "   ",
        "\"Error\"",
        "[]",
    };
    for (const char *line : bad)
        EXPECT_FALSE(ServerMsg::from_line(line).ok()) << line;
    auto r = ServerMsg::from_line(R"({"message":"x"})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "missing field `type`");
}

TEST(FrameFromContent, RequiredKeysDefaultsAndShapes) {
    const std::string base =
        R"("sim_time_ms":5,"running":true,"time_factor":2,"power":false,"trains":[],"turnouts":[])";
    auto f = frame_from_content(*json::parse("{" + base + R"(,"occupied":[]})"));
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->time_factor, 2.0);
    EXPECT_TRUE(f->barriers_down.empty() && f->signals.empty() && f->cars.empty());

    auto missing = frame_from_content(*json::parse("{" + base + "}"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "missing field `occupied`");

    const std::string bad[] = {
        "{" + base + R"(,"occupied":[],"barriers_down":[12,70000]})",
        R"({"sim_time_ms":1.5,"running":true,"time_factor":1,"power":false,"trains":[],"turnouts":[],"occupied":[]})",
        "{" + base + R"(,"occupied":[],"trains":[]})",
        "{" + base + R"(,"occupied":[],"tables":[{"id":"t","position":"1"}],"cars":[{"id":"c"}]})",
    };
    for (const auto &text : bad)
        EXPECT_FALSE(frame_from_content(*json::parse(text, {.keep_duplicates = true})).ok()) << text;

    // A train as an array: headlights takes its default, vehicles does not.
    auto t3 = json::read<sim::FrameTrain>(*json::parse(R"(["ICE",1.5,true])"));
    ASSERT_FALSE(t3.ok());
    EXPECT_EQ(t3.error(), "invalid length 4, expected struct FrameTrain with 5 elements");
    EXPECT_TRUE(json::read<sim::FrameTrain>(*json::parse(R"(["ICE",1.5,true,null,[]])")).ok());
}

TEST(PhotoViewFromContent, EveryFieldIsRequired) {
    auto ok = PhotoView::from_content(
        *json::parse(R"({"path":"p.jpg","camera":[0,0,1],"target":[1,1,0],"fov_deg":50,"opacity":0.5})"));
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->fov_deg, 50.0);
    auto bad = PhotoView::from_content(
        *json::parse(R"({"path":"p.jpg","camera":[0,0,1],"target":[1,1,0],"fov_deg":50})"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "missing field `opacity`");
}

} // namespace
} // namespace cv::protocol
