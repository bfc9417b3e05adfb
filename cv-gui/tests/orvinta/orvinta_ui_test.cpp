// The developer panel's Orvinta checklist drawn renderer-less and clicked.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/sim/fixtures.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

class OvChecklist : public AppTest {
  protected:
    Driver &open(const char *registries) {
        start({"--no-start"});
        app->developer = true;
        Layout l = sim::demo::layout();
        l.sections[3].ov_id = "S3";
        l.sections[3].interface = "I";
        l.turnouts[0].ov_id = "W";
        app->replace_layout(std::move(l), std::nullopt);
        app->ov_link.registries = *json::parse(registries);
        app->ov_link.registry = ov::OvRegistry::from_json(app->ov_link.registries);
        ++app->ov_generation;
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 950});
        driver->frames(2);
        // The developer section opens with the developer view.
        EXPECT_EQ(driver->widget("dev-panel").state, "open");
        return *driver;
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(OvChecklist, CountsMarksAndClicksSelect) {
    Driver &d = open(R"({
      "interfaces": [{"uuid":"I","name":"Bus A"}],
      "sensors": [{"uuid":"S3","name":"B3","interface_id":"I","address":{"type":"Integer","value":4}},
                  {"uuid":"S9","name":"B9","interface_id":"I","address":{"type":"Integer","value":9}}],
      "switches": [{"uuid":"W","name":"W1","kind":"turnout_left","interface_id":"I",
                    "positions":{"straight":[{"address":10,"state":"Green"}],"diverging":[{"address":10,"state":"Red"}]}}]
    })");
    // Cached: no controller is connected.
    EXPECT_EQ(d.widget("ov_checklist").value, "Orvinta (cached) checklist");
    EXPECT_EQ(d.widget("ov_counts").value, "blocks 0/0, locos 0/0, sensors 1/2, switches 1/1");
    EXPECT_EQ(d.widget("ov_sensor_row:S3:mark").value, "✔");
    EXPECT_EQ(d.widget("ov_sensor_row:S9:mark").value, "○");
    EXPECT_FALSE(d.shown("ov_list:Turntables"));

    d.click("ov_sensor_row:S3");
    d.frames(1);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Section);
    EXPECT_EQ(app->selection.id, "s3");

    d.click("ov_list:Switches");
    d.frames(1);
    EXPECT_EQ(d.widget("ov_switch_row:W").value, "W1 (turnout_left, Bus A [10])");
    d.click("ov_switch_row:W");
    d.frames(1);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Turnout);
    EXPECT_EQ(app->selection.id, "t1");

    // The checklist follows a change of the plan.
    choose_ov_sensor(app->orvinta_state(), *app, "s0", "S9");
    d.frames(1);
    EXPECT_EQ(d.widget("ov_counts").value, "blocks 0/0, locos 0/0, sensors 2/2, switches 1/1");
}

TEST_F(OvChecklist, InterfacesAloneAskToConnect) {
    Driver &d = open(R"({"interfaces": [{"uuid":"I","name":"Bus A"}], "tracks": [{"uuid":"T","name":"t"}]})");
    EXPECT_TRUE(d.widget("ov_connect")
                    .value.starts_with("Connect Orvinta to assign its sensors, blocks, switches "
                                       "and locos: in Orvinta, add a Corvane "
                                       "Simulator central at 127.0.0.1:"))
        << d.widget("ov_connect").value;
    EXPECT_FALSE(d.shown("ov_checklist"));
}

} // namespace
} // namespace cv::gui::test
