/*
 * Tests how ClientMsg::parse sorts a line into a routed command, a control message or an error,
 * and how trim_unicode strips white space. Two tables hold the bulk: lines with the message they
 * must give, and well-formed JSON that fits no message. Further tests keep apart the two sources
 * of errors, the JSON reader and the matching of messages. A new message or field belongs in both
 * tables, once as accepted and once as refused.
 */
#include "cv/protocol/client_msg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cv/json/parse.hpp"

namespace cv::protocol {
namespace {

// The one text for every line that is good JSON but fits no message; it does not tell which field
// was wrong.
constexpr const char *kNoMatch = "data did not match any variant of untagged enum ClientMsg";

// The interface is held beside the command and not in it, though on the wire its key stands among
// the command's own fields. Leaving iface out matches both a missing key and "interface":null.
ClientMsg routed(sim::Command c, std::optional<std::string> iface = std::nullopt) {
    return ClientMsg{Routed{std::move(c), std::move(iface)}};
}
ClientMsg control(Control c) { return ClientMsg{std::move(c)}; }

// A line and the message it must decode to, compared as values and not as text.
struct Decodes {
    std::string line;
    ClientMsg want;
};

// Covers the freedom a sender has: keys in any order, unknown keys, a whole number for a
// percentage, white space after the message, optional fields left out and control messages as
// arrays. An action may also give its tag as a position counted from 0, so {"action":2,"ticks":5}
// is Step{5}.
TEST(ClientMsgParse, LinesThatDecode) {
    const Decodes cases[] = {
        {R"({"type":"LocoSpeed","address":3,"percent":40.0,"forward":true})",
         routed(sim::cmd::LocoSpeed{3, 40.0, true, std::nullopt})},
        {R"({"type":"LocoSpeed","address":3,"percent":50,"forward":true,"interface":"cs2"})",
         routed(sim::cmd::LocoSpeed{3, 50.0, true, std::nullopt}, "cs2")},
        {R"({"type":"Power","on":false,"interface":null})", routed(sim::cmd::Power{false})},
        {R"({"on":true,"type":"Power"})", routed(sim::cmd::Power{true})},
        {R"({"type":"Power","on":true,"colour":"blue"})", routed(sim::cmd::Power{true})},
        {R"({"type":"EmergencyStop"})", routed(sim::cmd::EmergencyStop{})},
        {R"({"type":"LocoFunction","address":3,"f":0,"on":true})",
         routed(sim::cmd::LocoFunction{3, 0, true, std::nullopt})},
        {R"({"type":"Accessory","address":5,"position":"Red"})",
         routed(sim::cmd::Accessory{5, sim::Position::Red})},
        {R"({"type":"Accessory","address":5,"position":{"Green":null}})",
         routed(sim::cmd::Accessory{5, sim::Position::Green})},
        {R"({"type":"Accessory","address":5,"position":{"Red":{}}})",
         routed(sim::cmd::Accessory{5, sim::Position::Red})},
        {R"({"type":"SetTurnout","id":"t1","position":"whatever"})",
         routed(sim::cmd::SetTurnout{"t1", "whatever"})},
        {R"({"type":"Hello","client":"cv-mcp","version":1,"role":"editor"})",
         control(ctl::Hello{"cv-mcp", 1, Role::Editor, std::nullopt})},
        {R"({"type":"Hello","client":"x","version":2})",
         control(ctl::Hello{"x", 2, Role::Controller, std::nullopt})},
        {"{\"type\":\"Hello\",\"client\":\"x\",\"version\":1}   \r\n",
         control(ctl::Hello{"x", 1, Role::Controller, std::nullopt})},
        {R"(["Hello","x",1])", control(ctl::Hello{"x", 1, Role::Controller, std::nullopt})},
        {R"(["Hello","x",1,"viewer",2.5])", control(ctl::Hello{"x", 1, Role::Viewer, 2.5})},
        {R"({"type":"SimControl","action":{"action":"step","ticks":10}})",
         control(ctl::SimControl{act::Step{10}})},
        {R"({"type":"SimControl","action":["step",10]})", control(ctl::SimControl{act::Step{10}})},
        {R"({"type":"SimControl","action":{"ticks":10,"action":"step"}})",
         control(ctl::SimControl{act::Step{10}})},
        {R"({"type":"SimControl","action":{"action":2,"ticks":5}})",
         control(ctl::SimControl{act::Step{5}})},
        {R"({"type":"SimControl","action":{"action":"play","foo":1}})",
         control(ctl::SimControl{act::Play{}})},
        {R"({"type":"SimControl","action":{"action":"pause_on_observer","enabled":true}})",
         control(ctl::SimControl{act::PauseOnObserver{true, {}}})},
        {R"({"type":"Query","what":"log","since":12000,"limit":200})",
         control(ctl::Query{"log", 12000, 200, json::Value()})},
        {R"({"type":"Query","what":"log","args":null})",
         control(ctl::Query{"log", std::nullopt, std::nullopt, json::Value()})},
        {R"({"type":"Edit","command":{"op":"add_piece"}})",
         control(ctl::Edit{json::Value(json::make_object({{"op", "add_piece"}})), false,
                           std::nullopt})},
        {R"({"type":"Edit","command":null,"request_id":7})",
         control(ctl::Edit{json::Value(), false, 7})},
        {R"({"type":"Select"})", control(ctl::Select{})},
        {R"({"type":"Select","hover":null,"ids":["a","b"],"look_at":true})",
         control(ctl::Select{{"a", "b"}, std::nullopt, true})},
        {R"({"type":"SensorStateRequest","extra":[1,2]})", control(ctl::SensorStateRequest{})},
        {R"({"type":"BusResponse","topic":"t","payload":{"b":1,"a":2,"b":3}})",
         control(ctl::BusResponse{"t", json::Value(json::make_object({{"a", 2}, {"b", 3}}))})},
    };
    for (const Decodes &c : cases) {
        auto got = ClientMsg::parse(c.line);
        // Must stop on a failure, as the next line dereferences the result; the failing line is
        // printed to find the case in the table.
        ASSERT_TRUE(got.ok()) << c.line << ": " << got.error();
        EXPECT_EQ(*got, c.want) << c.line;
    }
}

// Limits are tested one step outside: address 65536 is one more than 16 bits hold, action 5 is one
// past the last position 4, and the longer Hello array has one element more than its tag and four
// fields. Integers are strict, so address 3.0 is refused. Commands have no array form, hence
// ["Power",true] fails where ["Hello","x",1] is read.
TEST(ClientMsgParse, LinesThatFitNoMessage) {
    const char *lines[] = {
        R"({"type":"Power"})",
        R"({"type":"Power","on":null})",
        R"({"type":"Power","on":1})",
        R"({"type":"Power","on":true,"on":false})",
        R"({"type":"Power","type":"Power","on":true})",
        R"({"type":"Power","on":true,"interface":7})",
        R"({"type":"Power","on":true,"interface":"a","interface":"b"})",
        R"({"type":"LocoSpeed","address":3.0,"percent":1,"forward":true})",
        R"({"type":"LocoSpeed","address":-1,"percent":1,"forward":true})",
        R"({"type":"LocoSpeed","address":65536,"percent":1,"forward":true})",
        R"({"type":"LocoFunction","address":3,"f":65536,"on":true})",
        R"({"type":"Accessory","address":5,"position":"red"})",
        R"({"type":"Accessory","address":5,"position":{"Red":1}})",
        R"({"type":"Hello","client":"x","version":"2"})",
        R"({"type":"Hello","client":"x","version":1,"role":"Viewer"})",
        R"(["Hello","x"])",
        R"(["Hello","x",1,"editor",2.0,5])",
        R"({"type":"SimControl","action":"play"})",
        R"({"type":"SimControl","action":{"action":"step"}})",
        R"({"type":"SimControl","action":["play",1]})",
        R"({"type":"SimControl","action":{"action":"Step","ticks":5}})",
        R"({"type":"SimControl","action":{"action":5}})",
        R"({"type":"SimControl","action":{"action":"play","action":"pause"}})",
        R"({"type":"SimControl","action":[]})",
        R"({"type":"Edit","command":{},"request_id":-1})",
        R"({"type":"Edit","command":{},"propose":null})",
        R"({"type":"Select","look_at":null})",
        R"({"type":"Select","ids":null})",
        R"({"type":"Select","ids":[1]})",
        R"({"type":"Nope"})",
        R"({})",
        R"([])",
        R"(["Power",true])",
        R"(42)",
        R"("Hello")",
    };
    for (const char *line : lines) {
        auto got = ClientMsg::parse(line);
        ASSERT_FALSE(got.ok()) << line;
        // Checks the text too, so a line refused for bad syntax instead of a misfit would not pass
        // unnoticed.
        EXPECT_EQ(got.error(), kNoMatch) << line;
    }
}

// Broken JSON must not end in the general text for misfits, because the reader's message says
// where the line went wrong.
TEST(ClientMsgParse, SyntaxErrorsCarryTheReadersText) {
    auto trailing = ClientMsg::parse(R"({"type":"Power","on":true} x)");
    ASSERT_FALSE(trailing.ok());
    // rfind with start 0 can match only at index 0, so this asks for a prefix and leaves the rest
    // of the text open.
    EXPECT_EQ(trailing.error().rfind("trailing characters", 0), 0u) << trailing.error();
    auto open = ClientMsg::parse(R"({"type":"Power)");
    ASSERT_FALSE(open.ok());
    EXPECT_NE(open.error(), kNoMatch);
    EXPECT_NE(open.error().find("line 1 column"), std::string::npos) << open.error();
}

// An overlong form spends more bytes than a character needs. C0 A0 carries the bits of 0x20, a
// space, and E0 82 85 those of 0x85, next line. A lax decoder would trim them and accept the
// message inside.
TEST(ClientMsgParse, BytesThatAreNotUtf8AreNoWhiteSpace) {
    // Overlong forms of white space around a good message: the line is
    // refused with the JSON reader's own error, as every other reader does.
    const std::string_view lines[] = {
        "\xC0\xA0{\"type\":\"Power\",\"on\":true}",      // overlong space
        "\xC0\x89{\"type\":\"Power\",\"on\":true}",      // overlong tab
        "{\"type\":\"Power\",\"on\":true}\xC0\x8A",      // overlong line feed
        "{\"type\":\"Power\",\"on\":true}\xE0\x80\xA0", // overlong space, three bytes
        "\xE0\x82\x85{\"type\":\"Power\",\"on\":true}", // overlong next line
        "\xF0\x80\x80\xA0{\"type\":\"Power\",\"on\":true}",
        "\xC0\xA0",
    };
    for (std::string_view line : lines) {
        auto got = ClientMsg::parse(line);
        ASSERT_FALSE(got.ok()) << line;
        // The same untouched line goes to the plain JSON reader, whose error is the standard to
        // meet.
        auto json_says = json::parse(line);
        ASSERT_FALSE(json_says.ok()) << line;
        // The whole text is compared, including any position it names, so trimming these bytes
        // first could show up here.
        EXPECT_EQ(got.error(), json_says.error()) << line;
    }
}

// The number's spelling decides its kind: 1.0 stays a double although it equals 1. Were kinds
// merged, such values would be written back differently.
TEST(ClientMsgParse, GenericValuesKeepTheirNumberKinds) {
    auto got = ClientMsg::parse(R"({"type":"Registry","kind":"k","items":[1,-1,1.0]})");
    ASSERT_TRUE(got.ok()) << got.error();
    // std::get throws if the line was taken for a routed command or another control message, which
    // fails the test.
    const auto &reg = std::get<ctl::Registry>(std::get<Control>(got->msg));
    const auto &items = reg.items.as_array();
    EXPECT_EQ(items[0].kind(), json::Kind::UInt);
    EXPECT_EQ(items[1].kind(), json::Kind::NegInt);
    EXPECT_EQ(items[2].kind(), json::Kind::Double);
}

TEST(TrimUnicode, RemovesEveryKindOfWhiteSpace) {
    // Mixes one-byte spaces with longer ones: C2 A0 is the no-break space U+00A0 and E2 80 A8 the
    // line separator U+2028. Both ends are trimmed.
    EXPECT_EQ(trim_unicode("\xC2\xA0 \t{}\r\n\xE2\x80\xA8"), "{}");
    // Text of nothing but white space leaves an empty string.
    EXPECT_EQ(trim_unicode(" \r "), "");
    // The euro sign begins with E2 just like the line separator, so whole characters must be
    // compared and not single bytes.
    EXPECT_EQ(trim_unicode("\xE2\x82\xAC"), "\xE2\x82\xAC"); // the euro sign is no space
}

} // namespace
} // namespace cv::protocol
