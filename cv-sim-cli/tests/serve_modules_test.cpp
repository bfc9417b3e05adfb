// The module commands of `cv-sim serve --edit` over loopback, as the editor sends them.
#include <gtest/gtest.h>

#include <regex>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/line_socket.hpp"
#include "cv/testing/module_plan.hpp"
#include "cv/testing/temp_config.hpp"
#include "process.hpp"

namespace cv::program::test {
namespace {

// The tests pass port 0 and let the system choose, so the port has to be read from the start line.
// The wait is about 20 s at most, 1000 rounds of 20 ms, and ends early when the process is gone.
std::optional<int> serving_port(Process &p) {
    static const std::regex start(R"(on 127\.0\.0\.1:(\d+), time factor)");
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        std::string e = p.err();
        if (std::regex_search(e, m, start))
            return std::stoi(m[1]);
        if (!p.running_after(20))
            return std::nullopt;
    }
    return std::nullopt;
}

// The next EditResult line.
std::string result(cv::test::LineSocket &c) {
    // Up to 50 lines are read and those of other types skipped. An empty line means that nothing
    // came within 10 s or that the stream ended, and is handed on for the caller's check to fail
    // on.
    for (int i = 0; i < 50; ++i) {
        std::string l = c.line(std::chrono::seconds(10)).value_or("");
        if (l.empty() || l.find(R"("type":"EditResult")") != std::string::npos)
            return l;
    }
    return {};
}

// The EditResult line answering `command`, sent as request `id`.
std::string edit(cv::test::LineSocket &c, int id, const std::string &command) {
    c.send(R"({"type":"Edit","command":)" + command + R"(,"request_id":)" + std::to_string(id) + "}\n");
    return result(c);
}

TEST(ServeModules, TheEditorMovesFindsAndJoins) {
    cv::test::TempConfig cfg;
    ASSERT_TRUE(save_layout_file(cfg.dir() / "modules.cv-layout.json", cv::test::module_plan()).ok());
    Process serve({"serve", "--edit", "--layout", "modules.cv-layout.json", "--port", "0"}, cfg.dir());
    auto port = serving_port(serve);
    ASSERT_TRUE(port) << serve.err();
    cv::test::LineSocket c(static_cast<std::uint16_t>(*port), "127.0.0.1", 0);
    c.send(R"({"type":"Hello","client":"editor","version":1,"role":"editor"})"
           "\n");

    // One unknown id refuses the whole command. Had m1 been moved by 10 all the same, the outline
    // saved at the end would start at -40 and not at -50.
    std::string r = edit(c, 1, R"({"op":"move_modules","ids":["m1","nope"],"dx":10})");
    EXPECT_NE(r.find(R"("ok":false,"message":"no such module: nope")"), std::string::npos) << r;
    // An unknown id is no error for this command: it joins nothing and says so.
    r = edit(c, 2, R"({"op":"join_plates","id":"nope"})");
    EXPECT_NE(r.find(R"("ok":true)"), std::string::npos) << r;
    EXPECT_NE(r.find("Join 0 tracks at the end plates"), std::string::npos) << r;
    r = edit(c, 3, R"({"op":"find_plates","id":"m1"})");
    EXPECT_NE(r.find("2 end plates"), std::string::npos) << r;
    // Naming m1 twice must not move it twice, which would give -100.
    r = edit(c, 4, R"({"op":"move_modules","ids":["m1","m1"],"dx":-50,"dy":0})");
    EXPECT_NE(r.find(R"("ok":true)"), std::string::npos) << r;

    c.send(R"({"type":"History","action":"save","request_id":6})"
           "\n");
    r = result(c);
    EXPECT_NE(r.find(R"("request_id":6,"ok":true)"), std::string::npos) << r;
    // The file is read back because the reply alone does not show what was written.
    auto saved = load_layout_file(cfg.dir() / "modules.cv-layout.json");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->boards[0].outline[0], (Vec2{-50, -250})) << "moved once";
    EXPECT_EQ(saved->modules[0].plates.size(), 2u);
}

} // namespace
} // namespace cv::program::test
