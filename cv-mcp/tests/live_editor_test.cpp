// cv-mcp against a real `cv-sim serve --demo --edit` on a free loopback
// port: the simulator tools and the editing tools in the live mode.
#include <gtest/gtest.h>

#include <regex>

#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

using namespace std::chrono_literals;

class LiveEditor : public ::testing::Test {
protected:
    void SetUp() override {
        serve_ = std::make_unique<test::McpProcess>(std::vector<std::string>{"serve", "--demo", "--edit", "--port", "0"},
                                                    CV_SIM_EXE);
        std::string err = serve_->stderr_until(" on 127.0.0.1:", 30s);
        err = serve_->stderr_until(", time factor", 5s);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(on (127\.0\.0\.1:\d+),)"))) << err;
        mcp_ = std::make_unique<test::McpProcess>(std::vector<std::string>{"--sim", m[1].str()});
    }
    void TearDown() override {
        mcp_.reset();
        serve_->terminate();
        serve_->wait();
    }
    test::ToolAnswer call(const std::string &tool, const std::string &args = "{}") {
        return test::call(*mcp_, ++id_, tool, args);
    }

    std::unique_ptr<test::McpProcess> serve_, mcp_;
    int id_ = 0;
};

TEST_F(LiveEditor, SimulatorToolsSeeTheDemo) {
    auto blocks = call("sim_state", R"({"part":"blocks"})");
    ASSERT_FALSE(blocks.is_error) << blocks.text;
    ASSERT_TRUE(blocks.value.is_array());
    EXPECT_FALSE(blocks.value.as_array().empty());

    auto events = call("sim_events", R"({"last":5})");
    ASSERT_FALSE(events.is_error) << events.text;
    EXPECT_LE(events.value.find("returned")->as_uint(), 5u);
    EXPECT_GE(events.value.find("total_events")->as_uint(), events.value.find("returned")->as_uint());

    auto paused = call("sim_control", R"({"action":"pause"})");
    ASSERT_FALSE(paused.is_error) << paused.text;
    EXPECT_FALSE(paused.value.find("running")->as_bool());
    auto wait = call("sim_wait", R"({"timeout_s":30})");
    ASSERT_FALSE(wait.is_error) << wait.text;
    EXPECT_EQ(wait.value.find("reason")->as_string(), "the simulation is paused; call sim_control play first");

    auto ov = call("overview");
    ASSERT_FALSE(ov.is_error) << ov.text;
    EXPECT_EQ(ov.value.find("simulator")->find("error"), nullptr);
    EXPECT_NE(ov.value.find("plan"), nullptr);
}

TEST_F(LiveEditor, EditingToolsGoToTheServersSession) {
    auto plan = call("plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(), "live: edits apply at once in the editor");
    auto added = call("add_piece", R"({"part_no":"24188","x":0,"y":0})");
    // The session answers: an applied edit with its open ends, or its own
    // refusal, never the client's texts.
    if (added.is_error) {
        EXPECT_EQ(added.text.find("simulator"), std::string::npos) << added.text;
        EXPECT_EQ(call("undo").text, "nothing to undo");
    } else {
        EXPECT_NE(added.value.find("new_ends"), nullptr) << added.text;
        EXPECT_FALSE(call("undo").is_error);
    }
    auto saved = call("save");
    EXPECT_EQ(saved.text.find("simulator"), std::string::npos) << saved.text;
}

} // namespace
} // namespace cv::mcp
