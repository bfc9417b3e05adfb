// The viewers' geometry worker: a line made for one state of the clients'
// simulator answers later asks of that state, and never an ask of a
// simulator that came after that one went, even one at its address.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/core/remote/view_answers.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "plan_fixture.hpp"

namespace cv::gui::test {
namespace {

std::unique_ptr<server::Simulator> simulator_of(Layout l) {
    auto built = server::CoreSimBuilder{}.build(std::move(l), editor_sim_config());
    EXPECT_TRUE(built.ok()) << built.error();
    return std::move(*built);
}

std::string line_of(const server::Simulator &s) {
    return protocol::ServerMsg(protocol::msg::QueryResult{"geometry", s.geometry()}).to_line();
}

TEST(ViewAnswers, ALineOfASimulatorGoneAnswersNoOther) {
    const server::Services services;
    ViewAnswers views(services, {});
    // Two simulators that the asks below tell by one address, as a
    // simulator made after another went may get its address.
    const std::unique_ptr<server::Simulator> first = simulator_of(plans::pieces_layout()),
                                             next = simulator_of(Layout{});
    ASSERT_NE(line_of(*first), line_of(*next));
    const int place = 0;
    const ViewAnswers::SimState state{&place, 0, 0, 1};
    auto ask = [&](const server::Simulator &s) {
        views.geometry(1, state, [&] {
            return std::make_unique<server::CoreSim>(dynamic_cast<const server::CoreSim &>(s).core());
        });
        for (int i = 0; i < 10000; ++i) {
            std::vector<ViewAnswers::Answer> got = views.take();
            if (!got.empty())
                return *got.front().line;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no answer";
        return std::string();
    };

    EXPECT_EQ(ask(*first), line_of(*first));
    EXPECT_EQ(ask(*first), line_of(*first));
    EXPECT_EQ(views.copies_made(), 1u) << "the second ask is answered with the line kept";

    views.offer({}, nullptr);
    EXPECT_EQ(ask(*next), line_of(*next)) << "the simulator went: its line is not the next one's";
    EXPECT_EQ(views.copies_made(), 2u);
}

} // namespace
} // namespace cv::gui::test
