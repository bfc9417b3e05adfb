// Locked layers against a client: the real program in file mode, on a
// plan whose turntable, magnet and IR module lie on the locked layer
// "yard". Every edit of them is refused and leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/guard.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::McpProcess;

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A Märklin 74861 as tp1 on "yard", the guide g1 of the default layer with
// magnet m1 and IR module ir1 on "yard"; "yard" locked.
Layout locked_yard() {
    Layout l;
    edit::PlaceTurntable t;
    t.system = "Maerklin H0 C";
    t.part_no = "74861";
    t.centre = {1000, 1000};
    t.layer = "yard";
    const auto placed = edit::apply_command(l, tracklib::Library::global(), edit::Extensions{},
                                            edit::EditCommand(std::move(t)));
    EXPECT_TRUE(placed.ok()) << placed.error();
    Edge &g = cv::test::add_straight(l, "g1", "g:a", "g:b", {0, 0}, {500, 0});
    g.guide = true;
    Magnet m;
    m.id = "m1";
    m.edge = "g1";
    m.offset_mm = 100;
    m.code = "N";
    m.layer = "yard";
    l.magnets.push_back(m);
    IrModule ir;
    ir.id = "ir1";
    ir.states = {IrState{"idle", {}, {}}};
    ir.default_state = "idle";
    ir.layer = "yard";
    l.ir_modules.push_back(ir);
    l.layers.push_back(Layer{"yard", "", false, true});
    return l;
}

TEST(LockedLayers, TablesMagnetsAndIrModulesHoldAgainstAClient) {
    cv::test::TempDir dir;
    const fs::path file = dir.path() / "yard.cv-layout.json";
    const Layout plan = locked_yard();
    ASSERT_EQ(plan.tables.size(), 1u);
    const std::string table = plan.tables[0].id;
    const Status written_plan = save_layout_file(file, plan);
    ASSERT_TRUE(written_plan.ok()) << written_plan.error();
    const std::string before = slurp(file);

    McpProcess p;
    ASSERT_FALSE(call(p, 1, "open_layout",
                      fmt::format(R"({{"path":{}}})", compact(json::Value(file.string()))))
                     .is_error);
    const std::string magnet = R"("edge":"g1","offset_mm":200,"lateral_mm":0,"code":"N")";
    struct Case {
        const char *what;
        std::string command;
    };
    const Case held[] = {
        {"the table's address",
         fmt::format(R"({{"op":"set_table","id":"{}","address":40}})", table)},
        {"its start stop",
         fmt::format(R"({{"op":"set_table","id":"{}","default_position":"13"}})", table)},
        {"a magnet placed on the locked layer",
         fmt::format(R"({{"op":"place_magnet","magnet":{{"id":"m2",{},"layer":"yard"}}}})",
                     magnet)},
        {"the locked magnet moved",
         fmt::format(R"({{"op":"place_magnet","magnet":{{"id":"m1",{},"layer":"yard"}}}})",
                     magnet)},
        {"the locked magnet removed", R"({"op":"remove_magnet","id":"m1"})"},
        {"the locked IR module removed", R"({"op":"remove_ir_module","id":"ir1"})"},
    };
    int id = 2;
    for (const Case &c : held) {
        const auto answer = call(p, id++, "edit", fmt::format(R"({{"command":{}}})", c.command));
        EXPECT_TRUE(answer.is_error) << c.what << ": " << answer.text;
        EXPECT_NE(answer.text.find(edit::kLockedLayerMessage), std::string::npos)
            << c.what << ": " << answer.text;
        EXPECT_EQ(slurp(file), before) << c.what;
    }
    const auto undo = call(p, id++, "undo");
    EXPECT_TRUE(undo.is_error) << "no step was made: " << undo.text;

    // A magnet of the default layer on the same guide is the user's to place.
    const auto free = call(
        p, id++, "edit",
        fmt::format(R"({{"command":{{"op":"place_magnet","magnet":{{"id":"m3",{}}}}}}})", magnet));
    ASSERT_FALSE(free.is_error) << free.text;
    auto written = load_layout_file(file);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->magnets.size(), 2u);
    EXPECT_EQ(written->tables, plan.tables);
    EXPECT_EQ(written->ir_modules, plan.ir_modules);
}

} // namespace
} // namespace cv::mcp
