// Run mode's words from outside the catalogues in the user's language: the
// commands and the server's lines in the log, the turnouts' roads on the
// plan, and the labels read on the dark board.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/realism.hpp"
#include "harness/driver.hpp"
#include "harness/net.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/run/run_ui.hpp"

namespace cv::gui::test {
namespace {

using RunTexts = AppTest;

// Searches for a part of a line because log lines carry times and ports that vary between runs.
bool any_line_holds(const std::vector<std::string> &lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(part) != std::string::npos; });
}

// Words each command in English and then in German. A road the catalogue names is translated
// ("diverging" becomes "abzweigend"), while one it does not name, such as own_road, passes through
// unchanged.
TEST(CommandText, EveryCommandInBothLanguages) {
    using namespace sim::cmd;
    struct Case {
        sim::Command command;
        const char *en, *de;
    };
    const Case cases[] = {
        {Power{true}, "Switch track power on", "Fahrstrom einschalten"},
        {Power{false}, "Switch track power off", "Fahrstrom ausschalten"},
        {LocoSpeed{.address = 3, .percent = 61, .forward = true, .loco = {}},
         "Loco 3: 61 % forward", "Lok 3: 61 % vorwärts"},
        {LocoSpeed{.address = 3, .percent = 0, .forward = false, .loco = {}}, "Loco 3: 0 % reverse",
         "Lok 3: 0 % rückwärts"},
        {LocoFunction{.address = 5, .f = 2, .on = true, .loco = {}}, "Loco 5: F2 on",
         "Lok 5: F2 ein"},
        {EmergencyStop{}, "Emergency stop of every train", "Nothalt aller Züge"},
        {EmergencyStop{.address = 7, .loco = {}}, "Emergency stop of loco 7", "Nothalt der Lok 7"},
        {Accessory{.address = 12, .position = sim::Position::Red}, "Set accessory 12 to red",
         "Zubehör 12 auf Rot"},
        {SetTurnout{.id = "tp1", .position = "diverging"}, "Set turnout tp1 to diverging",
         "Weiche tp1 auf abzweigend stellen"},
        {SetTurnout{.id = "tp1", .position = "own_road"}, "Set turnout tp1 to own_road",
         "Weiche tp1 auf own_road stellen"},
    };
    for (const Case &c : cases) {
        i18n::set_language(i18n::Language::En);
        EXPECT_EQ(command_text(c.command), c.en);
        i18n::set_language(i18n::Language::De);
        EXPECT_EQ(command_text(c.command), c.de);
    }
    // The language is shared by the whole process, so English is put back for the tests that
    // follow.
    i18n::set_language(i18n::Language::En);
}

// The simulator's "unknown …" errors as the simulator gives them, and as a
// German user reads them; in English they stay the simulator's own words.
TEST(SimErrorText, TheSimulatorsUnknownErrorsInBothLanguages) {
    // A real simulator produces most of the messages, so a change in its wording fails here and
    // does not go unnoticed beside a retyped copy.
    auto built = sim::Sim::create(sim::demo::layout(), editor_sim_config());
    ASSERT_TRUE(built.ok()) << built.error();
    sim::Sim &s = *built;
    const TrainsFile trains = sim::demo::trains();
    s.set_trains(trains);
    // An empty result means the train was placed. It then reads "placed", so an unexpected success
    // shows as a plain text difference.
    const auto placing = [&](std::string consist, std::string edge) {
        auto e = s.place_with_trains(
            trains, Placement{std::move(consist), TrackPos{std::move(edge), 100, Dir::AtoB}, {}});
        return e ? sim::to_text(*e) : std::string("placed");
    };
    const auto in_block = [&](std::string_view train, std::string_view block) {
        auto r = s.place_in_block(train, block, "", 0);
        return r.ok() ? std::string("placed") : r.error();
    };
    // Builds an error straight from its kind and id, for things this test does not provoke through
    // the simulator.
    const auto unknown = [](const char *what, const char *id) {
        return sim::to_text(sim::PlaceError{sim::place_error::Unknown{what, id}});
    };
    auto setting = sim::Realism::patch(sim::Realism{}, *json::parse(R"({"bogus":1})"));
    // The simulator calls run while this table is filled, before the loop switches languages, so
    // each message is a fixed string by then.
    const struct {
        std::string english;
        const char *de;
    } cases[] = {
        {placing("F1", "p1.straight"), "Kante p1.straight unbekannt"},
        {placing("F9", "e0"), "Zugverband F9 unbekannt"},
        {in_block("F9", "B0"), "Zug F9 unbekannt; Zugverbände: [\"F1\"]"},
        {in_block("F1", "B99"),
         "Block B99 unbekannt; Blöcke: [\"B0\", \"B1\", \"B2\", \"B3\", \"B4\", \"B5\"]"},
        {setting.ok() ? std::string("read") : setting.error(),
         "Einstellung bogus des Testbetriebs unbekannt"},
        {unknown("vehicle", "C9"), "Fahrzeug C9 unbekannt"},
        {unknown("road vehicle", "t9"), "Straßenfahrzeug t9 unbekannt"},
        {unknown("guide edge", "g9"), "Führungskante g9 unbekannt"},
        {unknown("car profile", "bus"), "Fahrzeugprofil bus unbekannt"},
        // Not of the family: as it came.
        {"train F1 does not fit on the track behind its front (120 mm missing)",
         "train F1 does not fit on the track behind its front (120 mm missing)"},
        {"unknown", "unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.english);
        i18n::set_language(i18n::Language::En);
        EXPECT_EQ(sim_error_text(c.english), c.english);
        i18n::set_language(i18n::Language::De);
        EXPECT_EQ(sim_error_text(c.english), c.de);
    }
    i18n::set_language(i18n::Language::En);
}

// A client's arrival, a command and a turnout set, as a German user reads
// them in the log; the English catalogue words each server line as the
// server's own log does.
TEST_F(RunTexts, TheLogSpeaksTheUsersLanguage) {
    App &a = start({"--demo", "--run"});
    // Set before the client connects, so its arrival is already read in German.
    i18n::set_language(i18n::Language::De);
    Driver d(a);
    d.frame();
    LineClient c(a.sim_server->listen_addr->port);
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"cv-mcp","version":1,"role":"editor"})");
    // The server runs inside the App, so frames must go on while waiting or the Hello would not be
    // answered.
    ASSERT_TRUE(wait_until([&] {
        d.frame();
        return c.poll_line().has_value();
    }));
    ASSERT_FALSE(a.layout().turnouts.empty());
    const Turnout &t = a.layout().turnouts.front();
    ASSERT_GE(t.positions.size(), 2u);
    a.sim_server->command(
        sim::cmd::LocoSpeed{.address = 3, .percent = 40, .forward = true, .loco = {}});
    a.sim_server->command(sim::cmd::SetTurnout{.id = t.id, .position = t.positions[1].name});
    // The blades take their time to move.
    for (int i = 0; i < 20; ++i) {
        // Time here moves only by this call: 20 steps of 100 ms give the blades 2 s.
        platform.advance(std::chrono::milliseconds(100));
        d.frame();
    }
    const std::vector<std::string> lines = run_log_lines(d);
    // The text stops at the colon because the client's port differs from run to run.
    EXPECT_TRUE(any_line_holds(lines, "cv-mcp verbunden (Bearbeitung) von 127.0.0.1:"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(any_line_holds(lines, "Befehl: Lok 3: 40 % vorwärts"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(any_line_holds(lines, "Weiche " + t.id + " jetzt " + road_text(t.positions[1].name)))
        << ::testing::PrintToString(lines);
    // The check above builds its expected text with road_text too, so it would also pass with an
    // untranslated name; this rules that out.
    EXPECT_NE(road_text(t.positions[1].name), t.positions[1].name) << "a road the catalogue names";
    // No line may keep English wording, a command's type name or a raw field value such as "true".
    for (const std::string &l : lines)
        for (const char *english : {"connected as", "Command:", "LocoSpeed", "true", " now "})
            EXPECT_EQ(l.find(english), std::string::npos) << l;

    i18n::set_language(i18n::Language::En);
    // These entries were written while German was set. Worded again through their keys in English
    // they must equal the stored text, so a line without a key, or a catalogue entry that drifts
    // from the server's wording, fails.
    for (const server::LogEntry &e : a.sim_server->log_entries) {
        EXPECT_FALSE(e.key.empty()) << e.text;
        EXPECT_EQ(log_line_text(e), e.text) << e.key;
    }
}

// Turns an sRGB channel from 0 to 1 into linear light: a straight line near black, a power curve
// above it.
double linear_channel(float v) {
    return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 +
// 0.05). The lighter colour is always divided by the darker, so the order of the arguments does
// not matter.
double label_contrast(ImU32 a, ImU32 b) {
    const auto lum = [](ImU32 c) {
        const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
        return 0.2126 * linear_channel(v.x) + 0.7152 * linear_channel(v.y) +
               0.0722 * linear_channel(v.z);
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The turnouts' labels on the plan name their set road in the user's
// language, in a colour that reads on the board in both themes.
TEST_F(RunTexts, TurnoutLabelsNameTheirRoadAndReadOnTheBoard) {
    App &a = start({"--demo", "--run"});
    i18n::set_language(i18n::Language::De);
    // Each theme gets its own driver over the same App, with the appearance set before its first
    // frame.
    for (const Appearance look : {Appearance::Light, Appearance::Dark}) {
        const bool dark = look == Appearance::Dark;
        Driver d(a);
        d.ui.appearance = look;
        d.frames(3);
        std::vector<std::string> labels;
        for (const ui::ProbeEntry &e : d.probe().entries)
            if (e.key.starts_with("plan-text:turnout-markers:"))
                labels.push_back(e.value);
        // Without a label the loop below would pass having checked nothing.
        ASSERT_FALSE(labels.empty());
        for (const std::string &l : labels) {
            EXPECT_EQ(l.find("straight"), std::string::npos) << l;
            EXPECT_EQ(l.find("diverging"), std::string::npos) << l;
            EXPECT_EQ(l.find("turnout"), std::string::npos) << l;
        }
        // The leading space makes the road a word of its own, after the turnout's name in the
        // label.
        EXPECT_TRUE(any_line_holds(labels, " gerade") || any_line_holds(labels, " Abzweig") ||
                    any_line_holds(labels, " abzweigend"))
            << ::testing::PrintToString(labels);
        const ImU32 label = run_layers::turnout_label_colour(dark);
        // The probe records which colours each layer painted. This ties the contrast check below
        // to the colour really drawn, not just to the one the function returns.
        EXPECT_TRUE(d.probe().painter.contains({"turnout-markers", label}))
            << "the labels in the theme's text colour";
        // 4.5 is the WCAG minimum for text of normal size.
        EXPECT_GE(label_contrast(label, board_fill(dark)), 4.5) << (dark ? "dark" : "light");
    }
}

} // namespace
} // namespace cv::gui::test
