// mapping_propose through a real cv-mcp on a layout file and its snapshot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/testing/track.hpp"
#include "cv/testing/turnout.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;

// Builds the same small railway twice, once as a drawn plan in JSON and once as a laid track
// graph, and checks how the tool matches the two. Both go to disk in a temporary folder that lives
// as long as the test; the snapshot is saved at the path derived from the layout's, so calls that
// name just the layout still find it. One server process then answers a row of bad requests, each
// with its exact message, and one good request that starts from a known switch and turnout pair.
// The layout's bytes are read before and after, since a proposal must not change the file.
struct MappingFolder {
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path path = fs::temp_directory_path() / fmt::format("cv-mcp-mapping-{}", ::getpid());
    MappingFolder() { fs::create_directories(path); }
    // The overload with an error code reports a failed removal through ec instead of throwing,
    // which in a destructor would end the program.
    ~MappingFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Gives a string rather than a path, so the result can go straight into JSON arguments and be
    // joined with +; / binds tighter, so d / "none.json" + ": " appends to the full path.
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// Binary mode keeps line ends untranslated, so equal strings mean equal bytes.
std::string file_bytes(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drawn: switch W1 faces W2; beyond W2's straight port one cell carries
// block B and sensor X, then a buffer stop.
constexpr std::string_view kRegistries = R"({
  "switches":[{"uuid":"u1","name":"W1","kind":"turnout_left"},{"uuid":"u2","name":"W2","kind":"turnout_left"}],
  "blocks":[{"uuid":"B","name":"Bname","length_mm":300}],
  "sensors":[{"uuid":"X","name":"Xname","address":{"type":"Integer","value":5}}],
  "element_types":[{"type_id":"sw","plugin_id":"switch","category":"standalone","natural_axis":"ew",
     "topology":{"ports":{"0":{"edge":"w"},"1":{"edge":"e"},"2":{"edge":"ne"}},
                 "paths":{"center":[["0","1"]],"diverging":[["0","2"]]}}},
    {"type_id":"sen","plugin_id":"sensor"},{"type_id":"blk","plugin_id":"block"}],
  "placements":[
    {"placement_id":"p1","element_type":"sw","geometry":{"cell":[0,0]},"domain_ref":"u1"},
    {"placement_id":"p2","element_type":"sw","geometry":{"cell":[1,0]},"domain_ref":"u2"},
    {"placement_id":"p3","element_type":"core.track","geometry":{"cell":[2,0]},
     "connections":[{"endpoint":"b","bumper":true}]},
    {"placement_id":"p4","element_type":"sen","geometry":{"cell":[2,0]},"domain_ref":"X"},
    {"placement_id":"p5","element_type":"blk","geometry":{"cell":[2,0]},"domain_ref":"B"}]})";

// Buffer N0 -e0- t1; t1's straight leg e1, then e4, reaches t2's toe;
// beyond t2's straight leg e5 lies e7 (1234.4 mm) with section s1, then a
// buffer stop.
Layout laid_out() {
    // The edges overlap in the plane, as each starts at the origin. They are joined by their node
    // names, and the coordinates matter here for their length.
    Layout l;
    for (const char *n : {"N0", "N1", "N3", "N5", "N6", "N7", "N8", "N9"})
        l.nodes.push_back(Node{n, {}});
    l.edges = {cv::test::straight("e0", "N0", "N1", {0, 0}, {100, 0}),   cv::test::straight("e1", "N1", "N5", {0, 0}, {100, 0}),
               cv::test::straight("e2", "N1", "N3", {0, 0}, {100, 0}),   cv::test::straight("e4", "N5", "N6", {0, 0}, {100, 0}),
               cv::test::straight("e5", "N6", "N7", {0, 0}, {100, 0}),   cv::test::straight("e6", "N6", "N8", {0, 0}, {100, 0}),
               cv::test::straight("e7", "N7", "N9", {0, 0}, {1234.4, 0})};
    // The edge after the node is the toe, then come leg 0 and leg 1. So t1 leads from e0 to e1 or
    // e2, and t2 from e4 to e5 or e6, the same shape as W1 facing W2 on the drawn plan.
    l.turnouts = {cv::test::two_way_turnout("t1", "N1", "e0", "e1", "e2"),
                  cv::test::two_way_turnout("t2", "N6", "e4", "e5", "e6")};
    l.track_ends = {TrackEnd{"N0", true}, TrackEnd{"N9", true}};
    Section s;
    s.id = "s1";
    // The section covers e7 from end to end, so the sensor and the block drawn beyond W2 can both
    // be expected on s1.
    s.intervals = {Interval{"e7", 0, 1234.4}};
    s.by_pieces = true;
    l.sections = {s};
    return l;
}

TEST(MappingPropose, ReportsFromFilesAndWritesNothing) {
    MappingFolder d;
    const std::string layout = d / "yard.cv-layout.json";
    ASSERT_TRUE(save_layout_file(layout, laid_out()).ok());
    const std::string bare = d / "bare.json";
    {
        // A valid snapshot without registries: it loads, but has no plan to compare with, which
        // the refusal for the bare file relies on.
        ov::SnapshotFile empty;
        ASSERT_TRUE(ov::save_snapshot(bare, empty).ok());
        ov::SnapshotFile snap;
        auto reg = json::parse(kRegistries);
        ASSERT_TRUE(reg.ok());
        snap.registries = *reg;
        ASSERT_TRUE(ov::save_snapshot(ov::snapshot_path(layout), snap).ok());
    }
    const std::string before = file_bytes(layout);

    test::McpProcess p;
    struct Refusal {
        std::string args;
        std::string text;
    };
    // The cases go from malformed arguments to names that don't exist. The one with W7 and t9 has
    // both names unknown and expects the switch to be reported, so the switch is looked up first;
    // W1 with t9 then reaches the turnout's message.
    const std::vector<Refusal> refusals = {
        {"{}", "layout is required (a string)"},
        {R"({"layout":3})", "layout must be a string; it was a number"},
        {fmt::format(R"({{"layout":"{}"}})", layout),
         "no assigned turnout is on Orvinta's plan: assign one switch in the editor, or pass "
         "seeds"},
        {fmt::format(R"({{"layout":"{}","snapshot":"{}"}})", layout, bare),
         bare + " holds no track plan from Orvinta (placements, element_types): connect the editor "
                "to Orvinta with a "
                "connector that forwards the plan, so the snapshot is saved with it"},
        {fmt::format(R"({{"layout":"{}","seeds":[{{"switch":"W1"}}]}})", layout),
         "seeds[0].turnout is required (a string)"},
        {fmt::format(R"({{"layout":"{}","seeds":[{{"switch":"W7","turnout":"t9"}}]}})", layout),
         "no Orvinta switch W7"},
        {fmt::format(R"({{"layout":"{}","seeds":[{{"switch":"W1","turnout":"t9"}}]}})", layout),
         "no turnout t9"},
    };
    // Request ids run on through the later calls, and the same process serves them all, so a
    // refusal must leave it able to answer the next request.
    int id = 1;
    for (const Refusal &r : refusals) {
        auto a = test::call(p, id++, "mapping_propose", r.args);
        EXPECT_TRUE(a.is_error) << r.args;
        EXPECT_EQ(a.text, r.text) << r.args;
    }
    auto missing = test::call(p, id++, "mapping_propose",
                              fmt::format(R"({{"layout":"{}"}})", d / "none.json"));
    EXPECT_TRUE(missing.is_error);
    EXPECT_TRUE(missing.text.starts_with(d / "none.json" + ": ")) << missing.text;
    // The path once: the read's reason follows it.
    EXPECT_EQ(missing.text.find(d / "none.json", 1), std::string::npos) << missing.text;

    // From the seed W1 = t1, W1's port 1 leads to W2 while t1's leg 0 leads over e1 and e4 to the
    // toe of t2. That makes W2 = t2, the one pair in "switches"; the given pair shows up under
    // "seeds" instead.
    auto a = test::call(
        p, id++, "mapping_propose",
        fmt::format(R"({{"layout":"{}","seeds":[{{"switch":"W1","turnout":"t1"}}]}})", layout));
    ASSERT_FALSE(a.is_error) << a.text;
    std::vector<std::string> keys;
    for (const json::Member &m : a.value.as_object())
        keys.push_back(m.key.str());
    // The whole list is compared in order, so a key added to the answer or dropped from it fails
    // here.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "block_notes", "block_problems", "blocks", "blocks_not_placed",
                        "new_points", "new_sections", "not_reached", "notes", "problems", "seeds",
                        "sensors", "sensors_not_placed", "stretches", "switches"}));
    auto flat = [&a](std::string_view key) { return json::to_string(*a.value.find(key), false); };
    EXPECT_EQ(flat("switches"), R"([{"switch":"W2","turnout":"t2"}])");
    EXPECT_EQ(flat("sensors"), R"([{"guessed":false,"section":"s1","sensor":"Xname"}])");
    EXPECT_EQ(flat("seeds"), R"(["t1"])");
    // The fourth stretch is the one past W2's port 1. It lists e7 but not e5, which is t2's own
    // leg, and its 1234.4 mm are reported as 1234.0.
    const json::Value &last = a.value.find("stretches")->as_array().at(3);
    EXPECT_EQ(
        json::to_string(last, false),
        "{\"edges\":[\"e7\"],\"length_mm\":1234.0,\"on_plan\":[\"Xname\",\"Bname\"],"
        "\"orvinta\":\"W2 1 \u2192 buffer stop\",\"track\":\"t2 leg 0 \u2192 buffer stop N9\"}");
    // The 300 mm block is placed against the buffer stop at the far end of e7: 1234.4 - 300 =
    // 934.4, so the interval reads 934 to 1234 in whole millimetres.
    EXPECT_EQ(flat("blocks"),
              "[{\"block\":\"Bname\",\"intervals\":[\"e7 934\u20131234\"],\"length_mm\":300.0,"
              "\"orvinta_length_mm\":300.0,\"sections\":[\"s1\"]}]");
    EXPECT_EQ(file_bytes(layout), before);
}

} // namespace
} // namespace cv::mcp
