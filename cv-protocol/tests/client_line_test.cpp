// The lines cv-mcp writes to the simulator server.
#include "cv/protocol/client_msg.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cv::protocol {
namespace {

// Wraps a control message; commands for the layout are built as Routed instead, as in the last
// case.
ClientMsg as_client(Control c) { return ClientMsg{std::move(c)}; }

// Pairs messages with their exact text, so key order and omissions count too. An unset since or
// limit, null args and a false propose in History are absent, while a false propose in Edit and an
// empty kinds are written. The factor 2 comes out as 2.0.
TEST(ClientMsgLine, TheMessagesAnEditorClientSends) {
    const std::pair<ClientMsg, std::string> cases[] = {
        {as_client(ctl::Hello{"cv-mcp", 1, Role::Editor, std::nullopt}),
         R"({"type":"Hello","client":"cv-mcp","version":1,"role":"editor"})"},
        {as_client(ctl::Query{"state", std::nullopt, std::nullopt, json::Value()}),
         R"({"type":"Query","what":"state"})"},
        {as_client(ctl::Query{"log", 12, 5000, json::Value()}),
         R"({"type":"Query","what":"log","since":12,"limit":5000})"},
        {as_client(ctl::Query{"place", std::nullopt, std::nullopt,
                              json::Value(json::Object{{"train", "ICE"}, {"block", "B1"}})}),
         R"({"type":"Query","what":"place","args":{"block":"B1","train":"ICE"}})"},
        {as_client(ctl::SimControl{act::Step{10}}),
         R"({"type":"SimControl","action":{"action":"step","ticks":10}})"},
        {as_client(ctl::SimControl{act::Pause{}}),
         R"({"type":"SimControl","action":{"action":"pause"}})"},
        {as_client(ctl::SimControl{act::TimeFactor{2}}),
         R"({"type":"SimControl","action":{"action":"time_factor","factor":2.0}})"},
        {as_client(ctl::SimControl{act::PauseOnObserver{true, {}}}),
         R"({"type":"SimControl","action":{"action":"pause_on_observer","enabled":true,"kinds":[]}})"},
        // The command's keys in byte order: "op" stands where it sorts.
        {as_client(ctl::Edit{
             json::Value(json::Object{{"op", "undo_all"}, {"edges", json::Array{}}}), false, 3}),
         R"({"type":"Edit","command":{"edges":[],"op":"undo_all"},"propose":false,"request_id":3})"},
        {as_client(ctl::History{"undo", 4}),
         R"({"type":"History","action":"undo","request_id":4})"},
        {as_client(ctl::History{"redo", 5, true}),
         R"({"type":"History","action":"redo","request_id":5,"propose":true})"},
        {as_client(ctl::Query{"x\"\n", std::nullopt, std::nullopt, json::Value()}),
         R"({"type":"Query","what":"x\"\n"})"},
        {ClientMsg{Routed{sim::cmd::Power{true}, "cs2"}},
         R"({"type":"Power","on":true,"interface":"cs2"})"},
    };
    for (const auto &[msg, want] : cases) {
        std::string line = msg.to_line();
        // The expected texts are kept without the line feed that to_line adds.
        EXPECT_EQ(line, want + "\n");
        // The first line feed must also be the last character. The query text that contains one
        // shows why: unescaped, it would split the message into two lines.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        // The server reads back what was written.
        auto back = ClientMsg::parse(line);
        // ASSERT ends the test here, since back is dereferenced next and holds no message after an
        // error.
        ASSERT_TRUE(back.ok()) << back.error();
        // Compares the text written again, so a field lost or altered on reading shows up as a
        // different line.
        EXPECT_EQ(back->to_line(), line);
    }
}

} // namespace
} // namespace cv::protocol
