/*
 * Checks how a JSON tree becomes an EditCommand, and the exact words of each refusal. Texts are
 * parsed first and handed on as a tree, so the messages compared are the decoder's own, without
 * the prefix that from_json adds. Successful results are compared with commands built directly in
 * code, which ties the JSON names, positions and op indices to the C++ types. One table holds most
 * of the refusals and reads accepted commands through the same helper.
 */
#include "cv/edit/command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cv/json/parse.hpp"

namespace cv::edit {
namespace {

Result<EditCommand> decode(std::string_view text) {
    auto tree = json::parse(text);
    EXPECT_TRUE(tree.ok()) << text;
    // A text that is no JSON has already failed the test above. Its error is passed on so that the
    // tree is never dereferenced.
    if (!tree.ok())
        return tree.take_error();
    return EditCommand::from_value(std::move(*tree));
}

// A command that decodes comes back as its own JSON behind "decoded: ", so a row that should have
// been refused shows what was read instead, and a row may also expect success.
std::string decode_error(std::string_view text) {
    auto c = decode(text);
    return c.ok() ? std::string("decoded: ") + c->to_text() : c.error();
}

// In the array form the op's name comes first and the fields follow by position.
TEST(EditCommandDecode, ObjectAndArrayFormsAgree) {
    auto obj = decode(R"({"op":"raise","edges":["e1"],"dz":5})");
    auto arr = decode(R"(["raise",["e1"],5])");
    ASSERT_TRUE(obj.ok()) << obj.error();
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_EQ(*obj, *arr);
    EXPECT_EQ(*obj, EditCommand(Raise{{"e1"}, 5.0}));
}

TEST(EditCommandDecode, EnvelopeErrors) {
    struct Case {
        const char *text;
        std::string error;
    };
    std::string all_ops;
    // Builds the list the decoder prints for an unknown op, in table order, with the comma before
    // each name except the first. Taking it from the op table keeps the expected text right when
    // ops are added.
    for (std::size_t i = 0; i < EditCommand::op_count; ++i)
        all_ops += (i ? ", `" : "`") + std::string(EditCommand::op_name(i)) + "`";
    // Lengths in the messages leave out the op: ["move",["e1"],10] counts as 2. Too few elements
    // name the variant and its size, too many give only the two counts. When several fields are
    // wrong, the first one written is reported, so dx is named before the bad or missing edges. A
    // number as op is refused at the top level but read as an index inside a batch, where 106 is
    // the first value out of range.
    const Case cases[] = {
        {R"({"op":"Raise"})", "unknown variant `Raise`, expected one of " + all_ops},
        {R"({"op":83,"edges":[],"dz":1})", "invalid type: integer `83`, expected variant identifier"},
        {R"(["move",["e1"],10])", "invalid length 2, expected struct variant EditCommand::Move with 5 elements"},
        {R"(["move",["e1"],1,2,3,true,7])", "invalid length 6, expected 5 elements in sequence"},
        {R"({})", "missing field `op`"},
        {R"([])", "missing field `op`"},
        {R"(["propose_blocks",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(null)", "invalid type: null, expected internally tagged enum EditCommand"},
        {R"("raise")", "invalid type: string \"raise\", expected internally tagged enum EditCommand"},
        {R"({"op":"set_table","id":"t","address":70000})", "invalid value: integer `70000`, expected u16"},
        {R"({"op":"import_module","module":[],"at":[0,0]})",
         "invalid length 0, expected struct Layout with 34 elements"},
        {R"({"op":"place_magnet","magnet":{"id":"m","code":"NS","pole":"S"}})", "duplicate field `code`"},
        {R"({"op":"move","dx":"x","edges":1})", "invalid type: string \"x\", expected f64"},
        {R"({"op":"move","dx":"x"})", "invalid type: string \"x\", expected f64"},
        {R"({"op":"Nope","edges":1})", "unknown variant `Nope`, expected one of " + all_ops},
        {R"(["place_turntable","sys","part"])", "invalid length 2, expected struct Place with 8 elements"},
        {R"({"op":"batch","name":"b","commands":[{"op":"raise","edges":[],"dz":1},{"op":"raise"}]})",
         "missing field `edges`"},
        {R"({"op":"batch","name":"b","commands":[106]})",
         "invalid type: integer `106`, expected internally tagged enum EditCommand"},
        {R"({"op":"batch","name":"b","commands":[{"op":106}]})",
         "invalid value: integer `106`, expected variant index 0 <= i < 106"},
        {R"({"op":"batch","name":"b","commands":[{"op":-1}]})",
         "invalid type: integer `-1`, expected variant identifier"},
        {R"({"op":"batch","name":"b","commands":[{"op":83.0}]})",
         "invalid type: floating point `83.0`, expected variant identifier"},
        {R"({"op":"set_light","building":"b"})", "decoded: {\"op\":\"set_light\",\"building\":\"b\"}"},
        {R"(["set_light","b"])", "invalid length 1, expected struct variant EditCommand::SetLight with 2 elements"},
        {R"({"op":"delete","edges":[],"close_up":null})", "invalid type: null, expected a boolean"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode_error(c.text), c.error) << c.text;
}

TEST(EditCommandDecode, BatchElementsTakeAnIndexOp) {
    // Index 83 has to be the place of raise in the op table. Inserting an op before it shifts the
    // index and breaks this test.
    auto c = decode(R"({"op":"batch","name":"b","commands":[{"op":83,"edges":["e1"],"dz":2}]})");
    ASSERT_TRUE(c.ok()) << c.error();
    const auto &batch = std::get<Batch>(*c);
    // Stops here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(batch.commands.size(), 1u);
    EXPECT_EQ(batch.commands[0], EditCommand(Raise{{"e1"}, 2.0}));
}

TEST(EditCommandDecode, SetTerrainAloneIsAnEmptyTerrain) {
    auto c = decode(R"({"op":"set_terrain"})");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(*c, EditCommand(SetTerrain{}));
}

TEST(EditCommandDecode, FromJsonPrefixesTheMessage) {
    // The same empty object stands in the table above without the prefix, so the difference comes
    // from from_json alone.
    auto c = EditCommand::from_json(json::Value(json::Object{}));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "not an edit command: missing field `op`");
}

} // namespace
} // namespace cv::edit
