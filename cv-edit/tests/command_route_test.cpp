// What the command route reads differently from the layout file, and what
// it reads the same.
#include "cv/edit/command.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/samples.hpp"

namespace cv::edit {
namespace {

// A file that cannot be opened gives an empty string without any failure here. It shows up in the
// caller's check that the text was read as a layout.
std::string read_fixture(const std::string &name) {
    std::ifstream in(std::string(CV_SAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Success becomes the word "read", so a table can state either outcome, accepted or refused with a
// message, as one string. The parsed layout itself is dropped.
std::string file_error(std::string_view text) {
    auto l = layout_from_json(text);
    return l.ok() ? "read" : l.error();
}

// The counterpart of file_error for the command route. from_text puts "not an edit command: "
// before the decoder's message, which is why the expected texts below carry it.
std::string command_error(std::string_view text) {
    auto c = EditCommand::from_text(text);
    return c.ok() ? "read" : c.error();
}

// Two round trips in a row: layout to file text and back, then the result wrapped in a command,
// written and read again. The last comparison is against the command built from the reread layout,
// so it checks the command route alone and not whether the file writer kept everything.
TEST(CommandRoute, EveryWrittenLayoutReadsBackInImportModule) {
    auto every = layout_from_json(read_fixture("every_record.cv-layout.json"));
    ASSERT_TRUE(every.ok()) << every.error();
    for (const Layout &l : {file_samples::full_layout(), file_samples::minimal_layout(), *every}) {
        auto written = layout_to_json_checked(l);
        ASSERT_TRUE(written.ok()) << written.error();
        auto back = layout_from_value(*json::parse(*written));
        ASSERT_TRUE(back.ok()) << back.error();
        EditCommand c = ImportModule{*back, {10, -20}};
        auto read = EditCommand::from_text(c.to_text());
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, c);
    }
}

// A layout of one straight edge, its geometry given as `geometry`.
std::string with_geometry(std::string_view geometry) {
    // The geometry is pasted in unquoted and unescaped, so it has to be a complete JSON value.
    return R"({"format_version":1,"name":"x","nodes":[{"id":"a","pos":[0,0,0]},{"id":"b","pos":[1,0,0]}],)"
           R"("edges":[{"id":"e","a":"a","b":"b","geometry":)" +
           std::string(geometry) + R"(,"length_mm":1,"source":{"index":0,"part_no":"p"}}]})";
}

// The same layout goes through both readers. A kind given as a number is refused by the file
// whatever its value, while a command takes it as an index: 0 is read, and 3 is refused because
// the indices run from 0 to 2. Where both refuse, the wording can still differ in its prefix.
TEST(CommandRoute, TheFileKeepsItsOwnRules) {
    struct Case {
        std::string geometry;
        std::string in_file;
        std::string in_command;
    };
    const Case cases[] = {
        {R"({"kind":"straight","from":[0,0],"to":[1,0]})", "read", "read"},
        {R"({"kind":0,"from":[0,0],"to":[1,0]})",
         "json: invalid type: integer `0`, expected variant identifier", "read"},
        {R"({"kind":3,"from":[0,0],"to":[1,0]})",
         "json: invalid type: integer `3`, expected variant identifier",
         "not an edit command: invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"kind":"straight","from":[0,0,1],"to":[1,0]})",
         "json: invalid length 3, expected 2 elements in sequence",
         "not an edit command: invalid length 3, expected 2 elements in sequence"},
    };
    for (const Case &c : cases) {
        std::string layout = with_geometry(c.geometry);
        EXPECT_EQ(file_error(layout), c.in_file) << c.geometry;
        EXPECT_EQ(command_error(R"({"op":"import_module","at":[0,0],"module":)" + layout + "}"), c.in_command)
            << c.geometry;
    }
}

TEST(CommandRoute, TooLongRecordsAndUnitEnumerations) {
    // The node's position is a record outside any tagged union.
    std::string long_pos =
        R"({"format_version":1,"name":"x","nodes":[{"id":"a","pos":[0,0,0,4]}],"edges":[]})";
    EXPECT_EQ(file_error(long_pos), "json: invalid length 4, expected fewer elements in array");
    EXPECT_EQ(command_error(R"({"op":"import_module","at":[0,0],"module":)" + long_pos + "}"),
              "not an edit command: invalid length 4, expected 3 elements in sequence");

    // A value without payload may be written as an object holding its name and an empty object.
    // Anything inside that inner object is refused, as the second half shows.
    auto unit = EditCommand::from_text(R"({"op":"set_ballast","edges":["e"],"ballast":{"rust":{}}})");
    ASSERT_TRUE(unit.ok()) << unit.error();
    EXPECT_EQ(*unit, EditCommand(SetBallast{{"e"}, BallastColour::rust}));
    EXPECT_EQ(command_error(R"({"op":"set_ballast","edges":["e"],"ballast":{"rust":{"a":1}}})"),
              "not an edit command: invalid type: map, expected unit");
}

TEST(CommandRoute, AnEdgeOfFiveElements) {
    std::string layout = R"({"format_version":1,"name":"x","nodes":[],"edges":[["e","a","b",)"
                         R"({"kind":"straight","from":[0,0],"to":[1,0]},1]]})";
    // The length in the message is not the number of elements written: the array holds five, and
    // the text says 7.
    EXPECT_EQ(command_error(R"({"op":"import_module","at":[0,0],"module":)" + layout + "}"),
              "not an edit command: invalid length 7, expected struct Edge with 22 elements");
}

// Built by moves: a copy or an initialiser list would recurse as deep as the tree.
json::Value nested_batch(int depth) {
    // The core is the array form of a command without fields, ["propose_blocks"]. Each round wraps
    // it as ["batch","b",[previous]], which adds two levels of arrays.
    json::Array inner;
    inner.emplace_back("propose_blocks");
    json::Value v(std::move(inner));
    for (int i = 0; i < depth; ++i) {
        json::Array commands;
        // v is moved out here and only assigned again at the end of the round, so nothing may read
        // it in between.
        commands.push_back(std::move(v));
        json::Array batch;
        batch.emplace_back("batch");
        batch.emplace_back("b");
        batch.emplace_back(std::move(commands));
        v = json::Value(std::move(batch));
    }
    return v;
}

// The tree is built in code, so the limit met here is the command decoder's and not the text
// parser's. With two arrays a round and one at the core, 60 rounds nest 121 arrays and are read,
// while 400 rounds nest 801 and are refused. The exact limit is left open between the two.
TEST(CommandRoute, BatchDepthIsBounded) {
    auto shallow = EditCommand::from_value(nested_batch(60));
    ASSERT_TRUE(shallow.ok()) << shallow.error();
    auto deep = EditCommand::from_value(nested_batch(400));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded");
}

} // namespace
} // namespace cv::edit
