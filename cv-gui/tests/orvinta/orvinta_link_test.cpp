// The editor's Orvinta link: registries from a loopback controller followed
// as one step, the snapshot beside the layout on save and open, and the
// send to the Dispatcher with its refusals, answers and time-out.

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/sim/fixtures.hpp"
#include "harness/gui_process.hpp"
#include "ov_peer.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kSensorAt12 =
    R"([{"uuid":"S3","name":"S3","interface_id":"I","address":{"type":"Integer","value":12}}])";

// The demo loop with s3 standing for Orvinta's S3 at address 11.
Layout assigned_plan() {
    // Address 11 differs on purpose from the 12 in kSensorAt12, so following the registry makes a
    // visible change.
    Layout l = sim::demo::layout();
    l.sections[3].ov_id = "S3";
    l.sections[3].interface = "I";
    l.sections[3].address = 11;
    return l;
}

class OvLink : public PlanAppTest {
  protected:
    std::uint16_t port() const { return app->sim_server->listen_addr->port; }
    // Runs the app's logic once per try and then tests the condition, so messages from the
    // loopback peer are handled between tries. On a time-out ASSERT_TRUE leaves this helper, not
    // the test that called it.
    void frames_until(const std::function<bool()> &done) {
        ASSERT_TRUE(wait_until([&] {
            app->logic();
            return done();
        }));
    }
    // Frames until the editor took the server's newest registries.
    void frames_until_taken() {
        // Being live is not enough: after a further registry the link is still live from the one
        // before. Comparing revisions makes sure the newest one has been taken.
        frames_until([&] {
            return app->ov_link.live && app->ov_link.revision_seen == app->sim_server->registry_revision;
        });
    }
};

TEST_F(OvLink, NewAddressesAreFollowedAsOneStepAndTheSameOnesChangeNothing) {
    App &a = with(assigned_plan());
    OvPeer peer(port());
    peer.registry("sensors", kSensorAt12);
    frames_until([&] { return a.session.undo_steps() == 1; });
    EXPECT_TRUE(a.ov_link.live);
    EXPECT_EQ(a.layout().sections[3].address, std::optional<std::uint16_t>(12));
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Edit"});
    EXPECT_EQ(a.status, "From the Dispatcher: 1 sensors, 0 switches and 0 tables took new addresses (save to keep)");
    // The new address is in the open plan but not in a file, so the plan counts as changed.
    EXPECT_TRUE(a.layout_dirty());

    // Registries that agree with the plan: no step, the status stays.
    a.status = "before";
    peer.registry("cars", R"([{"uuid":"K","name":"car"}])");
    // No undo step is expected here, so the wait goes by the car arriving in the registry; without
    // it the checks could run before the message was handled.
    frames_until([&] { return a.ov_link.registry.cars.size() == 1; });
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.status, "before");
}

TEST_F(OvLink, TheSnapshotGoesBesideEachSavedFileOnly) {
    App &a = with(sim::demo::layout());
    // The registries are set by hand, so no controller has to connect for the save to have
    // something to write.
    a.ov_link.registries = *json::parse(R"({"sensors":[{"uuid":"S","name":"x"}]})");
    save_ov_snapshot(a.orvinta_state(), a); // no file yet: nothing to write beside
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().string().ends_with(".cv-ov.json")) << entry.path();

    const Path plan = dir.path() / "plan.cv-layout.json";
    // Queues the answer to the file dialog, which the first save needs because the plan has no
    // file yet. The snapshot takes the plan's name with .cv-ov.json in place of .cv-layout.json.
    platform.answers.push_back(std::optional<Path>(plan));
    a.save_layout(false);
    ASSERT_TRUE(std::filesystem::exists(plan)) << a.status;
    auto first = ov::read_snapshot(dir.path() / "plan.cv-ov.json");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->registries, a.ov_link.registries);

    std::filesystem::create_directories(dir.path() / "elsewhere");
    const Path copy = dir.path() / "elsewhere" / "copy.cv-layout.json";
    platform.answers.push_back(std::optional<Path>(copy));
    // Saving as a copy moves on to the new file: its snapshot goes into the copy's folder, and the
    // one beside the first plan stays.
    a.save_layout(true);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "elsewhere" / "copy.cv-ov.json"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "plan.cv-ov.json"));
}

TEST_F(OvLink, OpeningReadsTheSnapshotUntilOrvintaIsLive) {
    App &a = with(assigned_plan());
    const Path plan = dir.path() / "plan.cv-layout.json";
    platform.answers.push_back(std::optional<Path>(plan));
    a.save_layout(false);
    ASSERT_TRUE(std::filesystem::exists(plan)) << a.status;
    ov::SnapshotFile snap;
    // The constant is a bare array of sensors; a snapshot holds an object with one entry per kind,
    // so it is wrapped here.
    snap.registries = *json::parse(std::string(R"({"sensors":)") + kSensorAt12 + "}");
    ASSERT_TRUE(ov::save_snapshot(dir.path() / "plan.cv-ov.json", snap).ok());

    a.open_layout(plan);
    EXPECT_FALSE(a.ov_link.live);
    EXPECT_EQ(a.ov_link.registry.sensors.size(), 1u);
    // The plan was saved with address 11. The 12 comes from the snapshot, applied on opening as
    // one undo step although nothing is connected.
    EXPECT_EQ(a.layout().sections[3].address, std::optional<std::uint16_t>(12));
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Edit"});

    // Live registries win over the file: a snapshot saying 11 is not read.
    OvPeer peer(port());
    // The live registries hold interfaces and no sensors, which tells them apart from either
    // snapshot.
    peer.registry("interfaces", kCentral);
    frames_until_taken();
    snap.registries = *json::parse(
        R"({"sensors":[{"uuid":"S3","name":"S3","interface_id":"I","address":{"type":"Integer","value":11}}]})");
    ASSERT_TRUE(ov::save_snapshot(dir.path() / "plan.cv-ov.json", snap).ok());
    a.open_layout(plan);
    EXPECT_TRUE(a.ov_link.live);
    // The empty sensor list is what shows that the snapshot was not read. The address alone could
    // not, since the saved plan says 11 too.
    EXPECT_TRUE(a.ov_link.registry.sensors.empty());
    EXPECT_EQ(a.layout().sections[3].address, std::optional<std::uint16_t>(11));
}

TEST_F(OvLink, RefusedSendsLeaveNoStep) {
    struct Case {
        bool blocks, peer, central;
        std::string error;
    };
    // Each case lacks one thing. The first has a connected central and no blocks, the second has
    // blocks and no connection, and the third is connected but has just an interface of another
    // system.
    const std::vector<Case> cases{
        {false, true, true, "the plan has no blocks yet"},
        // Where to connect it: the simulator's address follows.
        {true, false, false,
         "Orvinta is not connected: in Orvinta, add a Corvane Simulator central at "},
        {true, true, false,
         "Cannot send to the Dispatcher: Orvinta has no Corvane Simulator central (connect it "
         "first)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        Layout l = sim::demo::layout();
        if (!c.blocks)
            l.blocks.clear();
        App &a = with(l);
        std::optional<OvPeer> peer;
        if (c.peer) {
            peer.emplace(port());
            peer->registry("interfaces", c.central ? kCentral : R"([{"uuid":"X","system":"dcc"}])");
            frames_until_taken();
        }
        // The server's port is not known until it runs, so an expected text ending in " at " is
        // completed here with the address it listens on.
        const std::string error =
            c.error.ends_with(" at ") ? c.error + a.sim_server->listen_addr->to_string() : c.error;
        Status st = send_to_dispatcher(a.orvinta_state(), a, false);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error(), error);
        // A refusal goes both to the caller and to the status line in the same words. It must
        // leave neither an undo step nor a dispatch behind.
        EXPECT_EQ(a.status, error);
        EXPECT_EQ(a.session.undo_steps(), 0u);
        EXPECT_FALSE(a.ov_link.dispatch);
    }
}

TEST_F(OvLink, AnsweredSendIsOneStepAndAnotherWaitsForItsEnd) {
    App &a = with(sim::demo::layout());
    a.trains = sim::demo::trains();
    OvPeer peer(port());
    peer.registry("interfaces", kCentral);
    frames_until_taken();

    ASSERT_TRUE(send_to_dispatcher(a.orvinta_state(), a, false).ok());
    // The step is there as soon as the send starts, before any answer. What arrives later is added
    // to it.
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Send to Dispatcher"});
    Status again = send_to_dispatcher(a.orvinta_state(), a, true);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "a send to the Dispatcher is under way");

    // The peer has to answer in each round: the send has two stages, and requests that come up
    // later would stay open if it answered just once.
    frames_until([&] {
        peer.answer_all();
        return !a.ov_link.sending();
    });
    EXPECT_EQ(a.status, "Sent to the Dispatcher");
    EXPECT_EQ(a.layout().sections[0].ov_id, std::optional<std::string>("cv-send-sensors-0"));
    EXPECT_EQ(a.layout().blocks[0].ov_id, std::optional<std::string>("cv-send-blocks-0"));
    EXPECT_TRUE(a.trains_dirty);
    // The answers of both stages folded into the send's own step.
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Send to Dispatcher"});
    // One undo must bring back the whole layout, including the ids set by the answers. An answer
    // stored outside the send's step would be left over here.
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout(), sim::demo::layout());
}

TEST_F(OvLink, SilentDispatcherEndsTheSendAndAnswersTheWaitingClient) {
    App &a = with(sim::demo::layout());
    OvPeer peer(port());
    peer.registry("interfaces", kCentral);
    frames_until_taken();
    // A second client asks for the send over the socket, so the result must go back to it under
    // its request id, 9.
    LineClient editor(port());
    editor.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
    editor.send(R"({"type":"History","action":"send_to_dispatcher","request_id":9})");
    // The send has to be under way, with the client waiting, before the clock is moved; otherwise
    // the 60 s would pass before it began.
    frames_until([&] { return a.ov_link.waiting.has_value(); });

    // Moves the test platform's clock, so the time-out needs no real waiting. The single logic()
    // call after it must notice the limit and end the send.
    platform.advance(60s);
    a.logic();
    EXPECT_EQ(a.status, "Send to Dispatcher: some objects were refused (see the Blocks panel)");
    EXPECT_FALSE(a.ov_link.waiting);
    std::optional<json::Value> result;
    ASSERT_TRUE(wait_until([&] {
        // Other messages may arrive before the answer, so all waiting lines are read and those
        // that are not an EditResult are skipped.
        while (auto line = editor.poll_line()) {
            auto v = json::parse(*line);
            if (v.ok() && v->find("type") && v->find("type")->as_string() == "EditResult")
                result = *v;
        }
        return result.has_value();
    }));
    EXPECT_EQ(result->find("request_id")->as_uint(), 9u);
    // A time-out still counts as a finished request: ok is true, and refused_some tells that not
    // everything was taken.
    EXPECT_TRUE(result->find("ok")->as_bool());
    EXPECT_TRUE(result->find("result")->find("refused_some")->as_bool());
    EXPECT_EQ(a.ov_link.dispatch->log.back().rfind("no answer from the Dispatcher for 60 s", 0), 0u);
}

// ---- the developer panel's edits -------------------------------------------

constexpr const char *kRegistry = R"({
  "interfaces": [{"uuid":"I","name":"Bus"}],
  "sensors": [{"uuid":"S0","name":"S0","interface_id":"I","address":{"type":"Integer","value":40}}],
  "switches": [{"uuid":"W","name":"W12","kind":"turnout_left","interface_id":"I",
                "positions":{"straight":[{"address":12,"state":"Green"}],"diverging":[{"address":12,"state":"Red"}]}},
               {"uuid":"W3","name":"W3","kind":"threeway","interface_id":"I","positions":{}}],
  "blocks": [{"uuid":"OB","name":"Block 1","approaches":{"A":[{"sensor":"S0","role":"enter"}]}}]
})";

class OvEdits : public OvLink {
  protected:
    // Fills both forms the link keeps, the raw JSON and the registry parsed from it, so that they
    // agree. No peer is connected, so these edits run on stored registries.
    App &with_registry() {
        App &a = with(sim::demo::layout());
        a.ov_link.registries = *json::parse(kRegistry);
        a.ov_link.registry = ov::OvRegistry::from_json(a.ov_link.registries);
        return a;
    }
};

TEST_F(OvEdits, ChoicesAreOneStepAndChoosingAgainMakesNone) {
    App &a = with_registry();
    choose_ov_switch(a.orvinta_state(), a, "t1", "W");
    EXPECT_EQ(a.layout().turnouts[0].ov_id, std::optional<std::string>("W"));
    choose_ov_switch(a.orvinta_state(), a, "t1", "W");
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // Cleared first, so the text found below must come from this refusal. The earlier choice W
    // stays, and no step is added.
    a.status.clear();
    choose_ov_switch(a.orvinta_state(), a, "t1", "W3"); // a three-way switch does not fit a two-way turnout
    EXPECT_NE(a.status.find("does not fit"), std::string::npos) << a.status;
    EXPECT_EQ(a.layout().turnouts[0].ov_id, std::optional<std::string>("W"));
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // The sensor choice derives the blocks from Orvinta's bindings too.
    choose_ov_sensor(a.orvinta_state(), a, "s0", "S0");
    EXPECT_EQ(a.layout().sections[0].ov_id, std::optional<std::string>("S0"));
    ASSERT_EQ(a.layout().blocks.size(), 1u);
    EXPECT_EQ(a.layout().blocks[0].ov_id, std::optional<std::string>("OB"));
    // Three calls with nothing to change: the same choice again, a section that does not exist,
    // and blocks that are already derived. The total stays at two steps, one for the switch and
    // one for the sensor.
    choose_ov_sensor(a.orvinta_state(), a, "s0", "S0");
    choose_ov_sensor(a.orvinta_state(), a, "nowhere", "S0");
    derive_ov_blocks(a.orvinta_state(), a);
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(OvEdits, AppliedProposalCountsTheTickedItemsOrNamesWhatFailed) {
    App &a = with_registry();
    ov::Proposal p;
    p.sensors = {{"S0", "s0", false}, {"S0", "s9", true}};
    // The ticks are lists beside the proposal's own, matched by position; the second belongs to
    // the sensors. Here the first sensor is ticked and the second is not, so one is applied and s9
    // causes no error.
    apply_ov_proposal(a.orvinta_state(), a, p, {{}, {true, false}, {}, {}});
    EXPECT_EQ(a.status, "applied 1 proposal(s)");
    EXPECT_EQ(a.layout().sections[0].ov_id, std::optional<std::string>("S0"));
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // Now the failing item alone is ticked. The status names it, and as nothing was applied the
    // undo count stays at 1.
    apply_ov_proposal(a.orvinta_state(), a, p, {{}, {false, true}, {}, {}});
    EXPECT_EQ(a.status.rfind("applied with errors: ", 0), 0u) << a.status;
    EXPECT_NE(a.status.find("s9"), std::string::npos) << a.status;
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

} // namespace
} // namespace cv::gui::test
