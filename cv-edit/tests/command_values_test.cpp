// Numbers out of the plan's bounds, refused by the frame for every command
// before anything changes.

#include "cv/edit/command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cv/edit/session.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

struct Refused {
    const char *command;
    const char *message;
};

TEST(CommandValues, AbsurdNumbersAreRefusedAndTheLayoutStays) {
    const Refused cases[] = {
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":1e308,"y":0},"heading":0}})",
         "add_piece: pose.pos.x 1e+308 mm is not within ±10000000 mm"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":1e308}})",
         "add_piece: pose.heading 1e+308° is not within ±1000000°"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0},"z":-1e308})",
         "add_piece: z -1e+308 mm is not within ±10000000 mm"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"e1","end":"B"},"port":18446744073709551615})",
         "add_piece: port 18446744073709551615 is not within 0 to 4294967295"},
        {R"({"op":"move","edges":["e1"],"dx":1e308,"dy":0})", "move: dx 1e+308 mm is not within ±10000000 mm"},
        // A whole number where a length stands is a length too.
        {R"({"op":"move","edges":["e1"],"dx":100000000000,"dy":0})",
         "move: dx 100000000000 mm is not within ±10000000 mm"},
        {R"({"op":"move","edges":["e1"],"dx":0,"dy":0,"dz":10000000.5})",
         "move: dz 10000000.5 mm is not within ±10000000 mm"},
        {R"({"op":"rotate","edges":["e1"],"deg":1e308})", "rotate: deg 1e+308° is not within ±1000000°"},
        {R"({"op":"rotate","edges":["e1"],"about":{"x":0,"y":-2e7},"deg":90})",
         "rotate: about.y -20000000 mm is not within ±10000000 mm"},
        {R"({"op":"set_heights","nodes":[["n0",1],["n1",1e308]]})",
         "set_heights: nodes[1][1] 1e+308 is not within ±10000000"},
        {R"({"op":"place_signal","signal":{"id":"s1","edge":"e1","offset_mm":1e300}})",
         "place_signal: signal.offset_mm 1e+300 mm is not within ±10000000 mm"},
        // One command of a batch fails the batch; what came before it is gone too.
        {R"({"op":"batch","name":"two","commands":[)"
         R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"e1","end":"B"}},)"
         R"({"op":"move","edges":["e1"],"dx":0,"dy":-1e308}]})",
         "move: dy -1e+308 mm is not within ±10000000 mm"},
        // The flex edit keeps its own words for the same bounds.
        {R"({"op":"add_flex","id":"","from":{"edge":"e1","end":"B"},"free_end":{"x":1e308,"y":0,"heading":0}})",
         "flex flex1: free end x 1e+308 mm is not within ±10000000 mm"},
    };
    for (const Refused &c : cases) {
        EditSession s(tracklib::Library::global(), test::chain(1));
        auto r = s.apply_json(test::args(c.command));
        ASSERT_FALSE(r.ok()) << c.command;
        EXPECT_EQ(r.error(), c.message) << c.command;
        EXPECT_EQ(s.layout(), test::chain(1)) << c.command;
        EXPECT_EQ(s.undo_steps(), 0u);
        EXPECT_FALSE(s.dirty());
    }
}

TEST(CommandValues, NumbersAtTheBoundsAreTaken) {
    const char *taken[] = {
        R"({"op":"move","edges":["e1"],"dx":10000000,"dy":-10000000})",
        R"({"op":"rotate","edges":["e1"],"deg":-1000000})",
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"e1","end":"B"},"port":4294967295})",
    };
    for (const char *c : taken) {
        EditSession s(tracklib::Library::global(), test::chain(1));
        auto r = s.apply_json(test::args(c));
        EXPECT_TRUE(r.ok()) << c << ": " << r.error();
    }
}

} // namespace
} // namespace cv::edit

namespace cv::edit {
namespace {

// A command built in code from outside text (a recipe's board or layer
// line) is refused for a byte that is no text, and nothing is laid.
TEST(CommandValues, TextThatIsNotUtf8IsRefused) {
    AddBoard board;
    board.name = "Ma\xffin";
    board.outline = {{0, 0}, {100, 0}, {100, 100}};
    // A lone surrogate, as a UTF-16 text cut in half comes out.
    const std::pair<EditCommand, const char *> cases[] = {
        {board, "add_board: Board key `name` is not UTF-8 text"},
        {AddLayer{"\xed\xa0\x80", std::nullopt}, "add_layer: AddLayer key `name` is not UTF-8 text"},
    };
    for (const auto &[command, message] : cases) {
        EditSession s(tracklib::Library::global(), test::chain(1));
        auto r = s.apply(command);
        ASSERT_FALSE(r.ok()) << message;
        EXPECT_EQ(r.error(), message);
        EXPECT_EQ(s.layout(), test::chain(1));
    }
}

} // namespace
} // namespace cv::edit
