// How the real program reads what an assistant sends, in file mode: every
// tool, at every level of its arguments (a template's params and an edit's
// command included), reads, names or refuses a value of another type, a
// member it does not know and a required one left out, by the member's
// path; and what a tool took in place of what it was given is named.
#include <gtest/gtest.h>

#include <filesystem>

#include "cv/layout/file/layout_file.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::McpProcess;

class ArgumentReading : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_);
        auto made =
            call("new_layout", fmt::format(R"({{"path":{}}})", compact(json::Value(layout()))));
        ASSERT_FALSE(made.is_error) << made.text;
        auto oval = call("apply_template", R"({"generator":"oval"})");
        ASSERT_FALSE(oval.is_error) << oval.text;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The answer with the texts of all its items: a picture's answer says
    // what it did not read beside the picture.
    test::ToolAnswer call(const std::string &tool, const std::string &args = "{}") {
        p_.send(test::call_line(++id_, tool, args));
        auto line = p_.line();
        if (!line)
            return {true, "no answer to " + tool, {}};
        test::ToolAnswer a = test::tool_answer(*line);
        if (auto v = json::parse(*line); v.ok() && v->find("result"))
            for (const json::Value &item : v->find("result")->find("content")->as_array())
                if (const json::Value *t = item.find("text"); t && t->as_string() != a.text)
                    a.text += "\n" + t->as_string();
        return a;
    }
    std::string layout() const { return (dir_ / "plan.cv-layout.json").string(); }
    // The strings of a list in the answer.
    static std::vector<std::string> texts(const test::ToolAnswer &a, std::string_view member) {
        std::vector<std::string> out;
        if (const json::Value *l = a.value.is_object() ? a.value.find(member) : nullptr;
            l && l->is_array())
            for (const json::Value &t : l->as_array())
                out.push_back(t.as_string());
        return out;
    }

    fs::path dir_ = fs::temp_directory_path() / fmt::format("cv-mcp-reading-{}", ::getpid());
    McpProcess p_{{"--sim", "127.0.0.1:1"}};
    int id_ = 0;
};

// The types a schema names.
std::vector<std::string> types_of(const json::Value &prop) {
    std::vector<std::string> types;
    if (const json::Value *t = prop.find("type"); t && t->is_string())
        types.push_back(t->as_string());
    else if (t)
        for (const json::Value &e : t->as_array())
            types.push_back(e.as_string());
    return types;
}

json::Object members_of(const json::Value &v) {
    return json::Object(v.as_object().begin(), v.as_object().end());
}

// A value a schema takes: the first choice, a string, a whole number, an
// object with its required members.
json::Value valid_value(const json::Value &prop) {
    if (const json::Value *e = prop.find("enum"))
        return e->as_array()[0];
    const std::vector<std::string> types = types_of(prop);
    const std::string type = types.empty() ? "" : types[0];
    if (type == "number" || type == "integer")
        return json::Value(std::uint64_t{1});
    if (type == "boolean")
        return json::Value(true);
    if (type == "array")
        return json::Value(json::Array{});
    if (type == "object") {
        json::Object o;
        if (const json::Value *req = prop.find("required"))
            for (const json::Value &k : req->as_array())
                o.push_back(
                    {k.as_string(), valid_value(*prop.find("properties")->find(k.as_string()))});
        return obj(std::move(o));
    }
    return json::Value("x");
}

// A value of none of the types the schema names.
json::Value other_value(const json::Value &prop) {
    const std::vector<std::string> types = types_of(prop);
    auto named = [&](const char *type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    if (!named("string"))
        return json::Value("seven");
    if (!named("number") && !named("integer"))
        return json::Value(std::uint64_t{7});
    return json::Value(true);
}

// The required arguments of a tool, each with a value it takes.
json::Object required_args(const json::Value &schema) {
    json::Object o;
    if (const json::Value *req = schema.find("required"))
        for (const json::Value &k : req->as_array())
            o.push_back(
                {k.as_string(), valid_value(*schema.find("properties")->find(k.as_string()))});
    return o;
}

// The object with `key` set to `v`, its members in key order.
json::Value with(json::Object o, const std::string &key, json::Value v) {
    std::erase_if(o, [&](const json::Member &m) { return m.key == key; });
    o.push_back({key, std::move(v)});
    return obj(std::move(o));
}

bool says(const test::ToolAnswer &a, const std::string &what) {
    return a.text.find(what) != std::string::npos;
}

TEST_F(ArgumentReading, EveryToolNamesWhatItDoesNotReadAtEveryLevel) {
    p_.send(R"({"jsonrpc":"2.0","id":900,"method":"tools/list"})");
    auto line = p_.line();
    ASSERT_TRUE(line);
    auto list = json::parse(*line);
    ASSERT_TRUE(list.ok());
    const json::Value tools = *list->find("result")->find("tools");
    ASSERT_EQ(tools.as_array().size(), 40u);
    std::size_t cases = 0;
    for (const json::Value &t : tools.as_array()) {
        const std::string tool = t.find("name")->as_string();
        const json::Value &schema = *t.find("inputSchema");
        const json::Object base = required_args(schema);
        auto expect = [&](const json::Value &args, const std::vector<std::string> &any_of) {
            ++cases;
            const test::ToolAnswer a = call(tool, compact(args));
            const bool named = std::any_of(any_of.begin(), any_of.end(),
                                           [&](const std::string &w) { return says(a, w); });
            EXPECT_TRUE(named) << tool << " " << compact(args) << " does not say " << any_of[0]
                               << ": " << a.text;
        };
        // A member it does not know, beside what it needs.
        expect(with(base, "zz_unknown", json::Value(1)),
               {"zz_unknown is not an argument of " + tool});
        const json::Value *props = schema.find("properties");
        for (const json::Member &m : props->as_object()) {
            const std::string key(m.key);
            const bool required = std::any_of(base.begin(), base.end(),
                                              [&](const json::Member &b) { return b.key == key; });
            // Of another type: refused when required, else named as not read.
            expect(with(base, key, other_value(m.value)),
                   {required ? key + " must be " : key + " was ", key + " must be "});
            // Inside an object or a list of objects, by the member's path.
            const json::Value *item = m.value.find("items");
            const json::Value &inner = item && item->find("properties") ? *item : m.value;
            const json::Value *inner_props = inner.find("properties");
            if (!inner_props || inner_props->as_object().empty())
                continue;
            const std::string at = item ? key + "[0]" : key;
            auto placed = [&](json::Value v) {
                return with(base, key,
                            item ? json::Value(json::Array{std::move(v)}) : std::move(v));
            };
            const json::Value good = valid_value(inner);
            expect(placed(with(members_of(good), "zz_inner", json::Value(1))),
                   {at + ".zz_inner is not a field of " + at});
            for (const json::Member &f : inner_props->as_object()) {
                const std::string field = at + "." + std::string(f.key);
                expect(placed(with(members_of(good), std::string(f.key), other_value(f.value))),
                       {field + " must be "});
                if (const json::Value *req = inner.find("required");
                    req && !req->as_array().empty()) {
                    json::Object less = members_of(good);
                    std::erase_if(less, [&](const json::Member &x) { return x.key == f.key; });
                    const bool needed =
                        std::any_of(req->as_array().begin(), req->as_array().end(),
                                    [&](const json::Value &r) { return r.as_string() == f.key; });
                    if (needed)
                        expect(placed(obj(std::move(less))),
                               {field + " is required", field + " ("});
                }
            }
        }
        // Each required one left out.
        for (const json::Member &b : base) {
            json::Object less = base;
            std::erase_if(less, [&](const json::Member &x) { return x.key == b.key; });
            expect(obj(std::move(less)),
                   {std::string(b.key) + " is required", std::string(b.key) + " ("});
        }
    }
    EXPECT_GT(cases, 200u);
}

// The two members that take any object: a template's params by the
// template's own description, an edit's command by its op's.
TEST_F(ArgumentReading, ParamsAndCommandAreReadByTheirOwnDescriptions) {
    struct Case {
        const char *tool;
        const char *args;
        const char *says;
    };
    const Case cases[] = {
        {"apply_template", R"({"generator":"oval","params":{"colour":"red"}})",
         "colour is not a parameter of oval: ignored"},
        {"apply_template", R"({"generator":"oval","params":{"passing_loop":1}})",
         "passing_loop was 1, not true or false: the default false was used"},
        {"apply_template", R"({"generator":"oval","params":{"sidings":7}})",
         "sidings 7 is more than 2: 2 was used"},
        {"apply_template", R"({"generator":"helix","params":{"turns":true,"rise_per_turn":50}})",
         "turns was true, not a number: the default 2 was used"},
        {"apply_template", R"({"generator":"helix","params":{"tracks":9,"rise_per_turn":50}})",
         "tracks 9 is more than 3: 3 was used"},
        {"edit", R"({"command":{"op":"move","edges":["p1"],"dx":1,"dy":0,"colour":3}})",
         "command.colour is not read by move: ignored"},
        {"edit", R"({"command":{"op":"move","edges":["p1"],"dx":"1","dy":0}})",
         "command.dx must be a number; it was a string"},
        {"edit", R"({"command":{"op":"move","edges":["p1"],"dy":0}})",
         "command.dx is required (a number)"},
        {"edit", R"({"command":{"op":"set_profile","points":[{"edge":"p1","end":"A","z":"20"}]}})",
         "command.points[0].z must be a number; it was a string"},
        {"edit", R"({"command":{"op":"add_board"}})",
         "command.outline is required (a list of objects {x, y})"},
    };
    for (const Case &c : cases) {
        auto a = call(c.tool, c.args);
        EXPECT_NE(a.text.find(c.says), std::string::npos) << c.args << ": " << a.text;
    }
    // A whole record's op lists its fields.
    EXPECT_NE(call("edit", R"({"command":{"op":"add_board"}})")
                  .text.find("; add_board takes name (a string; may be left out: \"\"), outline"),
              std::string::npos);
}

// The refusals of the issue's calls: the argument and the field, the type
// in words, never "edit command" for another tool than edit; the file is
// not written.
TEST_F(ArgumentReading, RefusalsNameTheArgumentAndTheField) {
    const std::string before = [&] {
        auto l = load_layout_file(layout());
        return l.ok() ? std::to_string(l->edges.size()) : l.error();
    }();
    struct Case {
        const char *tool, *args, *refusal;
    };
    const Case refused[] = {
        {"set_profile", R"({"points":[{"edge":"p10","end":"A","z":"20"}]})",
         "points[0].z must be a number or null; it was a string"},
        {"set_heights", R"({"nodes":[["p10:n0","20"]]})",
         "nodes[0][1] must be a number; it was a string"},
        {"set_reference_parts", R"({"parts":[{"part_no":"24188","count":"4"}]})",
         "parts[0].count must be a whole number of 0 or more; it was a string"},
        {"set_reference_parts", R"({"parts":[{"part_no":"24188","count":5000000000}]})",
         "parts[0].count must be a whole number from 0 to 4294967295; it was 5000000000"},
        {"move", R"({"edges":["p10"]})", "dx (a number) and dy (a number) are required"},
        {"connect_ends", R"({"a":{"edge":"p10","end":"A"}})",
         "b is required (an object {edge, end})"},
        {"apply_template", R"({"id":"oval"})",
         "generator is required (a string) (id is not an argument of apply_template)"},
    };
    for (const Case &c : refused) {
        auto a = call(c.tool, c.args);
        EXPECT_TRUE(a.is_error) << c.args;
        EXPECT_EQ(a.text, c.refusal) << c.args;
        EXPECT_EQ(a.text.find("edit command"), std::string::npos);
    }
    auto l = load_layout_file(layout());
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(std::to_string(l->edges.size()), before);
}

// What a tool did in place of what it was asked is in its answer.
TEST_F(ArgumentReading, AnswersNameWhatWasSkippedDefaultedOrIgnored) {
    auto none = call("add_piece", R"({"part_no":"24188","count":0,"x":100,"y":2000})");
    ASSERT_FALSE(none.is_error) << none.text;
    EXPECT_EQ(none.value.find("changed")->as_array().size(), 1u);
    EXPECT_EQ(texts(none, "arguments_not_read"),
              std::vector<std::string>{"count 0 is less than 1: 1 was used"});
    auto many = call("add_piece", R"({"part_no":"24188","count":250,"x":100,"y":2400})");
    ASSERT_FALSE(many.is_error) << many.text;
    EXPECT_EQ(texts(many, "arguments_not_read"),
              std::vector<std::string>{"count 250 is more than 100: 100 was used"});

    // An edge where a node belongs.
    auto edge = call("set_heights", R"({"nodes":[["p1","20"]]})");
    EXPECT_EQ(edge.text, "nodes[0][1] must be a number; it was a string");
    auto heights = call("set_heights", R"({"nodes":[["p1",20]]})");
    ASSERT_FALSE(heights.is_error) << heights.text;
    auto l = load_layout_file(layout());
    ASSERT_TRUE(l.ok());
    const Edge *p1 = edge_by_id(*l, "p1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(texts(heights, "warnings"),
              std::vector<std::string>{
                  fmt::format("no node p1: its height was not set (p1 is an edge; its nodes are "
                              "{} and {})",
                              p1->a, p1->b)});

    // A grade without heights keeps the heights the run's ends have.
    auto level = call("set_grade", R"({"edge":"p1"})");
    ASSERT_FALSE(level.is_error) << level.text;
    EXPECT_EQ(texts(level, "arguments_not_given"),
              std::vector<std::string>{
                  "neither start_z nor end_z was given: both ends of the run kept their "
                  "heights, 0.0 and 0.0 mm, and the run was smoothed between them"});
    auto end = call("set_grade", R"({"edge":"p1","start_z":0})");
    ASSERT_FALSE(end.is_error) << end.text;
    EXPECT_EQ(texts(end, "arguments_not_given"),
              std::vector<std::string>{
                  "end_z was not given: the run's last point kept its height, 0.0 mm"});

    // A search needs no plan and no editor.
    McpProcess alone{{"--sim", "127.0.0.1:1"}};
    auto search = test::call(alone, 1, "library_search", R"({"query":"24188"})");
    ASSERT_FALSE(search.is_error) << search.text;
    EXPECT_EQ(search.value.find("count")->as_uint(), 1u);
    EXPECT_EQ(
        texts(search, "library"),
        std::vector<std::string>{
            "no editor runs at 127.0.0.1:1: the parts are those of cv-mcp's own track library"});
}

// --propose with a layout file: the edits are applied and saved at once,
// and the answers say so.
TEST_F(ArgumentReading, ProposeOnALayoutFileIsNamed) {
    McpProcess both{{"--sim", "127.0.0.1:1", "--propose", "--layout", layout()}};
    const std::string said =
        "--propose changes nothing on a layout file: its edits are applied and saved at once";
    auto added = test::call(both, 1, "add_piece", R"({"part_no":"24188","x":100,"y":2000})");
    ASSERT_FALSE(added.is_error) << added.text;
    EXPECT_EQ(texts(added, "propose_ignored"), std::vector<std::string>{said});
    auto plan = test::call(both, 2, "plan_summary", R"({"limit":0})");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(), "file (" + said + ")");
    auto l = load_layout_file(layout());
    ASSERT_TRUE(l.ok());
    EXPECT_TRUE(edge_by_id(*l, added.value.find("changed")->as_array()[0].as_string()));
}

} // namespace
} // namespace cv::mcp
