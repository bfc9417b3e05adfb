// A command read for a client: the refusal names the field by its path and
// says what it takes, the members no field reads are listed, and what an op
// takes is listed for every op, a whole record's included.
#include "cv/edit/command_fields.hpp"

#include <gtest/gtest.h>

#include "cv/edit/command.hpp"
#include "cv/json/parse.hpp"

namespace cv::edit {
namespace {

// A text that fails to parse marks the test as failed but still returns a default value, so the
// remaining cases of the calling loop run and report as well.
json::Value parsed(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

// Each pair holds a command and the exact refusal expected for it. List positions count from 0, so
// a second node whose height is a string is named nodes[1][1], and a fault inside a batch carries
// the batch's own path, as in commands[1].dz. The number 106 stands in two of the messages, so
// both change when an op is added or removed.
TEST(CommandReading, RefusalsNameTheFieldAndWhatItTakes) {
    const std::pair<const char *, const char *> cases[] = {
        {R"({"op":"set_profile","points":[{"edge":"p10","end":"A","z":"20"}]})",
         "points[0].z must be a number; it was a string"},
        {R"({"op":"set_heights","nodes":[["p10:n0",1],["p10:n1","20"]]})",
         "nodes[1][1] must be a number; it was a string"},
        {R"({"op":"set_heights","nodes":[["p10:n0",1,2]]})",
         "nodes[0]: invalid length 3, expected 2 elements in sequence"},
        {R"({"op":"set_reference_parts","parts":[{"part_no":"24188","count":-4}]})",
         "parts[0].count must be a whole number from 0 to 4294967295; it was -4"},
        {R"({"op":"move","edges":["p10"]})", "dx is required (a number)"},
        {R"({"op":"connect","a":{"edge":"p1","end":"A"},"how":{"with":"flex"}})",
         "b is required (an object {edge, end})"},
        {R"({"op":"connect","a":{"edge":"p1","end":"C"},"b":{"edge":"p2","end":"A"},"how":{"with":"flex"}})",
         R"(a.end must be one of "A", "B"; "C" is none of them)"},
        {R"({"op":"add_board"})", "outline is required (a list of objects {x, y})"},
        {R"({"op":"batch","name":"b","commands":[{"op":"raise","edges":[],"dz":1},{"op":"raise","edges":[]}]})",
         "commands[1].dz is required (a number)"},
        {R"({"op":"fly"})",
         R"(op must be the name of one of the 106 kinds of EditCommand; "fly" is none of them)"},
        {R"({"edges":[]})", "op is required (the name of one of the 106 kinds of EditCommand)"},
    };
    for (const auto &[text, refusal] : cases) {
        // The empty second argument means no prefix: the path starts at the command's own field.
        CommandReading r = read_command_for_client(parsed(text), "");
        // This has to stop the test, because the next line dereferences the refusal.
        ASSERT_TRUE(r.refusal) << text;
        EXPECT_EQ(*r.refusal, refusal) << text;
    }
    // Where the command stands in the request comes first.
    CommandReading in_edit = read_command_for_client(
        parsed(R"({"op":"move","edges":["p1"],"dx":"1","dy":0})"), "command");
    ASSERT_TRUE(in_edit.refusal);
    EXPECT_EQ(*in_edit.refusal, "command.dx must be a number; it was a string");
    // A value that is no object has no field to name, so the prefix stands alone before the colon.
    CommandReading whole = read_command_for_client(parsed(R"("move")"), "command");
    ASSERT_TRUE(whole.refusal);
    EXPECT_EQ(
        *whole.refusal,
        "command: invalid type: string \"move\", expected internally tagged enum EditCommand");
}

TEST(CommandReading, MembersNoFieldReadsAreListed) {
    CommandReading r = read_command_for_client(
        parsed(
            R"({"op":"set_profile","colour":1,"points":[{"edge":"p1","end":"A","z":2,"hold":true}]})"),
        "command");
    // The streamed text is evaluated only when the expectation fails, and then the refusal is set,
    // so the dereference holds.
    EXPECT_FALSE(r.refusal) << *r.refusal;
    // An unread member does not refuse the command. It is listed by its full path, prefix and list
    // index included, and the comparison also fixes the order.
    EXPECT_EQ(r.unread, (std::vector<std::string>{"command.colour", "command.points[0].hold"}));
    EXPECT_TRUE(read_command_for_client(parsed(R"({"op":"propose_blocks"})"), "").unread.empty());
    // A change of vehicles is the session's own, no edit command.
    EXPECT_FALSE(
        read_command_for_client(parsed(R"({"op":"set_vehicles","kind":"all"})"), "").refusal);
    // The same op as in the clean case above, now with one stray member, listed bare because the
    // prefix is empty.
    EXPECT_EQ(read_command_for_client(parsed(R"({"op":"propose_blocks","all":true})"), "").unread,
              std::vector<std::string>{"all"});
}

// An op whose payload is one whole record lists that record's fields.
TEST(CommandReading, EveryOpSaysWhatItTakes) {
    // Walking the op table rather than a written list means a newly added op without a description
    // fails here.
    for (std::size_t op = 0; op < EditCommand::op_count; ++op) {
        const std::string_view name = EditCommand::op_name(op);
        EXPECT_TRUE(command_fields_text(name).starts_with(std::string(name) + " takes ")) << name;
    }
    const std::string board = command_fields_text("add_board");
    EXPECT_NE(board.find("outline (a list of objects {x, y})"), std::string::npos) << board;
    EXPECT_NE(board.find("name (a string; may be left out: \"\")"), std::string::npos) << board;
    EXPECT_EQ(command_fields_text("propose_blocks"), "propose_blocks takes nothing beside op");
    // An unknown op gives an empty text, not an error, so a caller has to check for emptiness.
    EXPECT_EQ(command_fields_text("fly"), "");
}

} // namespace
} // namespace cv::edit
