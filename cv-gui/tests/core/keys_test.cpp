// Keyboard shortcuts: the table's labels, the matcher over a frame's key
// events, the space-bar tap, and the same through ImGui's state in the
// running UI (a focused text field, Space held while dragging).

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/keys.hpp"
#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

std::string keys_of(const std::vector<Action> &actions) {
    std::string out;
    for (Action a : actions)
        out += (out.empty() ? "" : ",") + std::string(message_key(a));
    return out;
}

KeyPress press(Key k, Mods m = {}) {
    return KeyPress{k, m, false, false};
}
KeyPress repeat(Key k, Mods m = {}) {
    return KeyPress{k, m, true, false};
}
KeyPress release(Key k, Mods m = {}) {
    return KeyPress{k, m, false, true};
}
constexpr Mods kCtrl{.ctrl = true}, kShift{.shift = true}, kCtrlShift{.ctrl = true, .shift = true};

TEST(Shortcuts, TableAndLabels) {
    // One binding per action: none for the plate labels, a second
    // (Backspace) for Delete.
    ASSERT_EQ(shortcuts().size(), kActionCount);
    // Every action but the plate labels has a binding.
    for (std::size_t i = 0; i < kActionCount; ++i) {
        const auto a = static_cast<Action>(i);
        EXPECT_EQ(shortcut_text(a).empty(), a == Action::PlateLabels) << message_key(a);
        EXPECT_EQ(action_by_key(message_key(a)), a) << message_key(a);
    }

    const std::pair<std::string_view, std::string_view> labels[] = {
        {"tool-select", "V"},
        {"act-turn", "Space"},
        {"act-prev-end", "Shift+Tab"},
        {"act-delete", "\u232B"},
        {"act-cancel", "Esc"},
        {"act-redo", "Ctrl+Shift+Z"},
        {"act-raise-more", "Shift+Page \u2191"},
        {"act-lower", "Page \u2193"},
        {"act-move-left", "\u2190"},
        {"act-move-down-far", "Shift+\u2193"},
        {"view-2d", "Ctrl+Alt+1"},
        {"menu-fit", "Ctrl+0"},
        {"act-shortcuts", "?"},
        {"menu-problems", "Ctrl+Shift+E"},
    };
    for (const auto &[key, label] : labels) {
        auto a = action_by_key(key);
        ASSERT_TRUE(a) << key;
        EXPECT_EQ(shortcut_text(*a), label) << key;
    }
    // Backspace is the second binding of Delete, with the same label.
    EXPECT_EQ(key_text(shortcuts()[14]), "\u232B");
    EXPECT_EQ(shortcuts()[14].name, "act-delete");
}

TEST(Shortcuts, MatchingAFramesEvents) {
    struct Case {
        std::vector<KeyPress> events;
        bool text_focus;
        std::string want;
    };
    const Case cases[] = {
        {{press(Key::Z, kCtrlShift)}, false, "act-redo"},
        {{press(Key::Z, kCtrl)}, false, "act-undo"},
        {{press(Key::Num1, {.ctrl = true, .alt = true})}, false, "view-2d"},
        {{press(Key::Num1, kCtrl)}, false, "mode-track"},
        {{press(Key::Question, kShift)}, false, "act-shortcuts"},
        {{press(Key::R, kShift)}, false, "act-rotate90"},
        {{press(Key::Backspace)}, false, "act-delete"},
        // In arrival order, each once; releases match nothing.
        {{press(Key::S, kCtrl), press(Key::V), press(Key::S, kCtrl), release(Key::V)},
         false,
         "menu-save,tool-select"},
        // Key repeat moves with the arrows and Page keys only.
        {{repeat(Key::Left), repeat(Key::PageUp, kShift)}, false, "act-move-left,act-raise-more"},
        {{repeat(Key::R)}, false, ""},
        // The desktop's other clipboard combinations.
        {{press(Key::Delete, kShift)}, false, "act-cut"},
        {{press(Key::Insert, kCtrl), press(Key::Insert, kShift)}, false, "act-copy,act-paste"},
        {{press(Key::C, kCtrl)}, false, "act-copy"},
        // A focused text field keeps plain keys and its editing keys.
        {{press(Key::R), press(Key::Delete), press(Key::Escape)}, true, ""},
        {{press(Key::Z, kCtrl), press(Key::Z, kCtrlShift), press(Key::A, kCtrl)}, true, ""},
        {{press(Key::X, kCtrl), press(Key::C, kCtrl), press(Key::V, kCtrl)}, true, ""},
        {{press(Key::Delete, kShift), press(Key::Insert, kShift)}, true, ""},
        {{press(Key::S, kCtrl), press(Key::A, kCtrlShift)}, true, "menu-save,act-select-none"},
        // Space is never a table key.
        {{press(Key::Space), release(Key::Space)}, false, ""},
    };
    for (const Case &c : cases) {
        const MatchedKeys m = shortcut_actions(c.events, c.text_focus, false, false);
        EXPECT_EQ(keys_of(m.actions), c.want) << c.want << " focus " << c.text_focus;
    }
}

TEST(Shortcuts, SpaceBarTaps) {
    struct Frame {
        std::vector<KeyPress> events;
        bool space_held = false, dragging = false, text_focus = false;
    };
    struct Case {
        std::string_view what;
        std::vector<Frame> frames;
        int turns;
    };
    const Case cases[] = {
        {"a tap", {{{press(Key::Space), release(Key::Space)}}}, 1},
        {"two taps in a frame",
         {{{press(Key::Space), release(Key::Space), press(Key::Space), release(Key::Space)}}},
         2},
        {"a tap over two frames", {{{press(Key::Space)}, true}, {{release(Key::Space)}}}, 1},
        {"held while dragging",
         {{{press(Key::Space)}, true}, {{}, true, true}, {{release(Key::Space)}}},
         0},
        {"dragging without Space held",
         {{{press(Key::Space)}}, {{}, false, true}, {{release(Key::Space)}}},
         1},
        {"let go with Ctrl", {{{press(Key::Space), release(Key::Space, kCtrl)}}}, 0},
        {"let go in a text field",
         {{{press(Key::Space), release(Key::Space)}, false, false, true}},
         0},
        {"auto-repeat is no new press",
         {{{press(Key::Space), repeat(Key::Space), repeat(Key::Space), release(Key::Space)}}},
         1},
    };
    for (const Case &c : cases) {
        bool tap = false;
        int turns = 0;
        for (const Frame &f : c.frames) {
            auto m = shortcut_actions(f.events, f.text_focus, f.space_held, f.dragging);
            for (Action a : space_taps(std::move(m), tap, f.text_focus))
                turns += a == Action::Turn;
        }
        EXPECT_EQ(turns, c.turns) << c.what;
    }
}

// The same rules in the running UI, where ImGui says whether a text field
// has the keyboard and whether the pointer drags.
using ShortcutsInUi = AppTest;

std::string run_actions(const Driver &d) {
    const ui::ProbeEntry *e = d.probe().find("shortcuts");
    return e ? e->value : std::string();
}

TEST_F(ShortcutsInUi, TextFieldFocusAndSpaceDrag) {
    App &a = start({"--no-start"});
    Driver d(a);
    char buf[16] = "";
    d.extra = [&] {
        ImGui::InputText("###field", buf, sizeof buf);
        ui::probe_item("field", buf);
    };
    d.frames(2);

    d.key_down(Key::Z, kCtrlShift);
    EXPECT_EQ(run_actions(d), "act-redo");
    d.key_up(Key::Z);

    d.click("field");
    d.type("r");
    EXPECT_STREQ(buf, "r");
    EXPECT_EQ(run_actions(d), "");
    d.key_down(Key::Z, kCtrl);
    EXPECT_EQ(run_actions(d), "");
    d.key_up(Key::Z);
    platform.answers.push_back(std::optional<Path>()); // where to save the untitled plan: cancelled
    d.key_down(Key::S, kCtrl);
    EXPECT_EQ(run_actions(d), "menu-save");
    d.key_up(Key::S);
    d.key(Key::Escape);

    // Out of the field: a tap turns, Space held while dragging does not.
    d.move_to(ImVec2(750, 500));
    d.mouse(true);
    d.mouse(false);
    ASSERT_FALSE(ImGui::GetIO().WantTextInput);
    d.key_down(Key::Space);
    d.key_up(Key::Space);
    EXPECT_EQ(run_actions(d), "act-turn");

    d.key_down(Key::Space);
    d.mouse(true);
    d.move_to(ImVec2(790, 520));
    d.move_to(ImVec2(820, 540));
    d.mouse(false);
    d.key_up(Key::Space);
    EXPECT_EQ(run_actions(d), "");
}

} // namespace
} // namespace cv::gui::test
