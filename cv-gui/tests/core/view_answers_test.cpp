// The viewers' geometry worker: a line made for one state of the clients'
// simulator answers later asks of that state, and never an ask of a
// simulator that came after that one went, even one at its address; the
// asks waiting take turns by account.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/core/remote/view_answers.hpp"
#include "cv/json/parse.hpp"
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

json::Value parsed_args(const char *text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok());
    return v.ok() ? *v : json::Value();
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
        views.geometry(1, "own", server::GeometryAsk{}, state, [&] {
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

// The model of a placeholder made once `open` is set: the worker's
// thread waits in it, and the asks after it wait their turn.
struct HeldServices : server::Services {
    std::atomic<bool> open{false};
    Result<std::string> placeholder_glb(double length, double width, double height,
                                        bool round) const override {
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server::Services::placeholder_glb(length, width, height, round);
    }
};

// One geometry is made at a time, and the asks waiting take turns by
// account: one account asking page after page keeps another's ask waiting
// for one answer at most, and has at most kMaxWaitingAsks waiting.
TEST(ViewAnswers, AccountsTakeTurns) {
    HeldServices services;
    ViewAnswers views(services, {});
    const std::unique_ptr<server::Simulator> sim = simulator_of(plans::pieces_layout());
    const int place = 0;
    const ViewAnswers::SimState state{&place, 0, 0, 1};
    auto copy = [&] {
        return std::make_unique<server::CoreSim>(
            dynamic_cast<const server::CoreSim &>(*sim).core());
    };
    auto page = [](std::uint64_t since) { return server::GeometryAsk{"edges", since, 1, std::nullopt}; };
    views.model(9, parsed_args(R"({"maker":"placeholder","part_no":"box 10x10x10"})"));
    views.geometry(1, "account 1000", {}, state, copy);
    for (std::uint64_t since = 0; since < 3; ++since)
        views.geometry(2, "account 1000", page(since), state, copy);
    views.geometry(3, "own", page(5), state, copy);
    for (std::uint64_t since = 10; since < 10 + ViewAnswers::kMaxWaitingAsks + 1; ++since)
        views.geometry(4, "account 2000", page(since), state, copy);
    services.open = true;

    const std::size_t answers = 1 + 5 + ViewAnswers::kMaxWaitingAsks + 1;
    std::vector<ViewAnswers::Answer> got;
    for (int i = 0; i < 60000 && got.size() < answers; ++i) {
        for (ViewAnswers::Answer &a : views.take())
            got.push_back(std::move(a));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(got.size(), answers);
    EXPECT_EQ(got[0].client, 4u) << "the ask past the account's share is answered at once";
    EXPECT_NE(got[0].line->find("geometry answers wait for this account already"),
              std::string::npos)
        << *got[0].line;
    const std::vector<std::string> served = views.accounts_served();
    ASSERT_GE(served.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(served.begin(), served.begin() + 5),
              (std::vector<std::string>{"account 1000", "own", "account 2000", "account 1000",
                                        "account 2000"}))
        << ::testing::PrintToString(served);
    EXPECT_EQ(views.copies_made(), 1u) << "the document takes one copy; its pages take none";
}

} // namespace
} // namespace cv::gui::test
