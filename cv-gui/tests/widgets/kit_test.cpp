// The UI kit in process: the fonts and themes, the icon and labelled
// buttons with their tip cards, the confirmation and information dialogs,
// the track-class row, the bridge-kit menu, the selection row, and the
// language and appearance rows of the settings window.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/texts.hpp"
#include "app_fixture.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "harness/driver.hpp"
#include "ui/widgets/dialogs.hpp"
#include "ui/inspector/selection_toolbar.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

using Kit = AppTest;

// The lookup without fallback returns null for a missing glyph, where the plain one would hand
// back the font's substitute and hide the gap. A null font counts as having no glyphs.
bool has_glyph(ImFont *f, ImWchar c) {
    return f && f->FindGlyphNoFallback(c) != nullptr;
}

// The tolerance of 0.001 absorbs float rounding but is finer than one colour level, 1 / 255 or
// about 0.004, so a shade off by one still differs.
bool same_colour(const ImVec4 &a, const ImVec4 &b) {
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f &&
           std::abs(a.z - b.z) < 1e-3f && std::abs(a.w - b.w) < 1e-3f;
}

// Goes through both themes and two scales in one run. The return value of setup tells whether the
// fonts were baked anew, which depends on the scale and not on the theme.
TEST_F(Kit, FontsAndThemes) {
    App &a = start({"--no-start"});
    Driver d(a);
    const style::Fonts &f = style::fonts();
    EXPECT_EQ(f.scale, 1.0f);
    EXPECT_FLOAT_EQ(f.body->FontSize, 13.5f);
    EXPECT_FLOAT_EQ(f.heading->FontSize, 18.0f);
    // Text fonts: Inter's letters, the signs through DejaVu, the icons;
    // semibold has the same fallbacks as body text.
    for (ImFont *font : {f.body, f.small, f.semibold, f.heading}) {
        // The list mixes a plain letter, ä, the ellipsis, arrows and signs, and one icon code, so
        // that each source merged into a font is touched.
        for (ImWchar c :
             {ImWchar('A'), ImWchar(0xE4), ImWchar(0x2026), ImWchar(0x232B), ImWchar(0x2713),
              ImWchar(0x23F7), ImWchar(0x23F8), ImWchar(0x2192), ImWchar(0x25B6), ImWchar(0xE1DC)})
            EXPECT_TRUE(has_glyph(font, c)) << std::hex << c << " in " << font->FontSize;
    }
    EXPECT_TRUE(has_glyph(f.icons, 0xE1DC));
    EXPECT_TRUE(has_glyph(f.icons, 0xE30C)); // the palette's search field
    EXPECT_FALSE(has_glyph(f.icons, 'A')); // the icon family holds icons alone

    // Both themes at the window's scale, spacing as the rows need it.
    EXPECT_FALSE(style::setup(false, 1.0f)); // same scale: no new bake
    // ImGui hands out its live style, so this reference shows what setup has just written.
    const ImGuiStyle &st = ImGui::GetStyle();
    EXPECT_TRUE(same_colour(st.Colors[ImGuiCol_WindowBg], ui::rgb(242, 243, 246)));
    // Headers are neutral; the accent marks selected rows only.
    EXPECT_TRUE(same_colour(st.Colors[ImGuiCol_Header], ui::rgb(229, 231, 236)));
    // A row is the text plus the padding above and below: 13.5 + 2 × 5.25 = 24.
    EXPECT_FLOAT_EQ(st.FramePadding.y * 2 + f.body->FontSize, 24.0f);
    EXPECT_EQ(st.ItemSpacing.x, 8);
    EXPECT_EQ(st.ItemSpacing.y, 6);
    style::setup(true, 1.0f);
    EXPECT_TRUE(same_colour(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ui::rgb(36, 38, 43)));

    // At 2x everything is baked and spaced twice as large.
    EXPECT_TRUE(style::setup(true, 2.0f));
    // The fonts are asked for again after the bake: 13.5 × 2 = 27.
    EXPECT_FLOAT_EQ(style::fonts().body->FontSize, 27.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 16.0f);
    // Widgets keep their old sizes until they are drawn at the new scale.
    d.frames(2);
    EXPECT_GE(d.widget("tool-select").h, 27.0f);

    // Translucent colours given premultiplied come out straight.
    EXPECT_TRUE(same_colour(ui::premultiplied(30, 45, 75, 128),
                            ImVec4(30 / 128.0f, 45 / 128.0f, 75 / 128.0f, 128 / 255.0f)));
    // With an alpha of 0 there is nothing to divide by; the result must be plain zero and not NaN.
    EXPECT_TRUE(same_colour(ui::premultiplied(0, 0, 0, 0), ImVec4(0, 0, 0, 0)));
}

TEST_F(Kit, BarButtonsAndTipCards) {
    App &a = start({"--no-start"});
    Driver d(a);
    int clicks_on = 0, clicks_off = 0;
    // The action behind the entry supplies the shortcut that the card shows; the plain entry has
    // none.
    const style::TipEntry redo{"Redo", "Do the undone step again", action_by_key("act-redo")};
    const style::TipEntry plain{"Plain", "", std::nullopt};
    // The driver calls this while it draws its frames, so the locals captured by reference must
    // stay alive as long as frames run.
    d.extra = [&] {
        if (style::bar_button("bar-on", style::icon(0xE036), std::nullopt, redo))
            ++clicks_on;
        ImGui::SameLine();
        // A reason in the third argument disables the button, and the same text later appears in
        // its card.
        if (style::bar_button("bar-off", style::icon(0xE4A6), i18n::tr("bar-need-track"), redo))
            ++clicks_off;
        ImGui::SameLine();
        style::bar_button("bar-plain", style::icon(0xE182), std::nullopt, plain);
    };
    d.frames(2);
    const ui::ProbeEntry &on = d.widget("bar-on");
    EXPECT_GE(on.w, 26);
    EXPECT_GE(on.h, 24);
    d.click("bar-on");
    // The click is sent to the disabled button all the same, to show that its counter stays at 0.
    d.click("bar-off");
    EXPECT_EQ(clicks_on, 1);
    EXPECT_EQ(clicks_off, 0);
    EXPECT_EQ(d.widget("bar-off").state, "disabled");

    // The disabled button's card: title, shortcut, description, the reason.
    d.move_to(ImVec2(d.widget("bar-off").x + 5, d.widget("bar-off").y + 5));
    d.frames(40); // past the tooltip delay
    EXPECT_EQ(d.widget("tip-title").value, "Redo");
    EXPECT_EQ(d.widget("tip-keys").value, "Ctrl+Shift+Z");
    EXPECT_EQ(d.widget("tip-description").value, "Do the undone step again");
    EXPECT_EQ(d.widget("tip-extra").value, "Select track first.");
    EXPECT_GE(d.widget("tip-title").x + 320, d.widget("tip-description").x);

    // No shortcut, an empty description and no reason: the card leaves these parts out instead of
    // showing empty ones.
    d.move_to(ImVec2(d.widget("bar-plain").x + 5, d.widget("bar-plain").y + 5));
    d.frames(40);
    EXPECT_EQ(d.widget("tip-title").value, "Plain");
    EXPECT_FALSE(d.shown("tip-keys"));
    EXPECT_FALSE(d.shown("tip-description"));
    EXPECT_FALSE(d.shown("tip-extra"));
}

TEST_F(Kit, LabelledAndIconButtons) {
    App &a = start({"--no-start"});
    Driver d(a);
    int clicks = 0;
    bool chosen = false;
    d.extra = [&] {
        // The last two numbers are the least width and height, checked as such below; the text
        // beside the icon is what the probe reports as the value.
        if (style::labelled_button("lb-on", style::icon_text(style::icon(0xE4A6), 16), true,
                                   "Delete layer", 40, 30))
            ++clicks;
        style::labelled_button("lb-off", {"Merge", style::Family::Proportional, style::kBody},
                               false, "Merge layer");
        // The button keeps no state of its own: it draws what it is given, and the caller flips
        // the flag on a click.
        if (ui::icon_button("ib", style::icon(0xE1DC), "Select", chosen))
            chosen = !chosen;
    };
    d.frames(2);
    EXPECT_GE(d.widget("lb-on").w, 40);
    EXPECT_GE(d.widget("lb-on").h, 30);
    EXPECT_EQ(d.widget("lb-on").value, "Delete layer");
    d.click("lb-on");
    d.click("lb-off");
    EXPECT_EQ(clicks, 1);
    d.click("ib");
    EXPECT_TRUE(chosen);
    // Only the first eight characters are compared, since the state text may go on with further
    // words.
    EXPECT_EQ(d.widget("ib").state.substr(0, 8), "selected");
    EXPECT_EQ(d.widget("ib").value, "Select");
}

// Covers the three ways out of a dialog: its button, Escape, and for the app's own notice the OK
// button.
TEST_F(Kit, ConfirmAndInformationDialogs) {
    App &a = start({"--no-start"});
    Driver d(a);
    // Keeps what each frame returned: empty while the question stands, true when confirmed, false
    // when cancelled.
    std::vector<std::optional<bool>> answers;
    bool asking = true, info = false, info_done = false;
    d.extra = [&] {
        if (asking) {
            auto ans = ui::confirm_dialog("ask", "Delete?", "The layer goes.", "Delete");
            answers.push_back(ans);
            // The question must no longer be drawn once it is answered, or it would open again in
            // the next frame.
            if (ans)
                asking = false;
        }
        if (info) {
            ImGui::OpenPopup("###info");
            // Everything after ### is the popup's id, so it must be the same text here as in
            // OpenPopup.
            if (ImGui::BeginPopupModal("###info", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                if (ui::info_dialog_body("Note", "Saved.")) {
                    info_done = true;
                    info = false;
                    ImGui::CloseCurrentPopup();
                }
                // ImGui needs this call whenever the popup began, also in the frame that has just
                // closed it.
                ImGui::EndPopup();
            }
        }
    };
    d.frames(3);
    EXPECT_GE(d.widget("ask-title").w, 0);
    EXPECT_EQ(d.widget("ask-cancel").value, "Cancel");
    // No frame so far may have given an answer of its own accord.
    EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](auto x) { return !x; }));
    d.click("ask-confirm");
    EXPECT_EQ(answers.back(), std::optional<bool>(true));

    // Emptied so that the last entry belongs to the second question and not to the confirmed first
    // one.
    answers.clear();
    asking = true;
    d.frames(3);
    d.key(Key::Escape);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), std::optional<bool>(false));
    EXPECT_FALSE(asking);

    info = true;
    d.frames(3);
    EXPECT_EQ(d.widget("info-message").value, "Saved.");
    // A message has nothing to refuse, so Escape counts as done, where the question above takes it
    // as a no.
    d.key(Key::Escape);
    EXPECT_TRUE(info_done);

    // The editor's notice is such a dialog; OK closes it.
    a.notice = Notice{"Imported", "2 plans merged."};
    d.frames(3);
    EXPECT_EQ(d.widget("info-title").value, "Imported");
    EXPECT_EQ(d.widget("info-message").value, "2 plans merged.");
    d.click("act-ok");
    EXPECT_FALSE(a.notice);
    EXPECT_FALSE(d.shown("info-message"));
}

TEST_F(Kit, TrackClassRowAndBridgeKitMenu) {
    App &a = start({"--no-start"});
    Driver d(a);
    const std::vector<std::string> edges{"e1", "e2"};
    const auto kits = edit::bridges::bridge_kits();
    // The menu test needs the bridge's own kit and one other to change to.
    ASSERT_GE(kits.size(), 2u);
    // The bridge starts on the first kit, so entry 0 is the marked one and entry 1 is a real
    // change.
    Bridge bridge{"b1", KitRef{kits[0].first, kits[0].second->part_no}, "e1", 10, 200};
    std::optional<edit::EditCommand> from_class, from_kit;
    d.extra = [&] {
        // The row only returns a command and applies nothing. The lambda keeps the last one, as
        // the call returns empty in frames without a click.
        if (auto c = ui::track_class_buttons(TrackClass::station, edges))
            from_class = c;
        ImGui::Separator();
        if (auto c = ui::bridge_kit_menu(bridge))
            from_kit = c;
    };
    d.frames(2);
    EXPECT_NE(d.widget("class-station").state.find("selected"), std::string::npos);
    EXPECT_EQ(d.widget("class-main").state, "");
    d.click("class-station"); // the current class applies again
    ASSERT_TRUE(from_class);
    // The command carries both edges, so the whole selection changes in one edit.
    EXPECT_EQ(*from_class, edit::EditCommand(edit::SetTrackClass{edges, TrackClass::station}));
    d.click("class-tram");
    EXPECT_EQ(*from_class, edit::EditCommand(edit::SetTrackClass{edges, TrackClass::tram}));

    EXPECT_EQ(d.widget("bridge-kit-0").value,
              kits[0].first + " " + kits[0].second->part_no + " " + kit_name_text(*kits[0].second));
    EXPECT_NE(d.widget("bridge-kit-0").state.find("selected"), std::string::npos);
    d.click("bridge-kit-0");
    // Unlike the track classes, the kit already in use gives no command when it is chosen again.
    EXPECT_FALSE(from_kit);
    d.click("bridge-kit-1");
    ASSERT_TRUE(from_kit);
    // The command must repeat the bridge with its id, edge and place unchanged and differ in the
    // kit alone.
    Bridge want = bridge;
    want.kit = KitRef{kits[1].first, kits[1].second->part_no};
    EXPECT_EQ(*from_kit, edit::EditCommand(edit::PlaceBridge{want}));
}

TEST_F(Kit, SelectionRow) {
    App &a = start({"--no-start"});
    Layout l;
    // Two edges share the stem f1 and are one flex piece cut in two; e7 is a piece by itself.
    for (std::string id : {"f1.1", "f1.2", "e7"}) {
        Edge e;
        e.id = id;
        e.source.part_no = id[0] == 'f' ? std::string(kFlexPartNo) : "24188";
        // The index is the same for all three, so it cannot be what tells the pieces apart.
        e.source.index = 7;
        l.edges.push_back(e);
    }
    a.replace_layout(l, std::nullopt);
    EXPECT_EQ(ui::selection_info(a).need_track, "Select track first.");
    EXPECT_FALSE(ui::selection_info(a).any);
    a.selected_edges = {"f1.1", "f1.2"};
    ui::SelectionInfo info = ui::selection_info(a);
    // Two edges, one piece: the count goes by pieces and not by selected edges.
    EXPECT_EQ(info.pieces, 1u);
    EXPECT_FALSE(info.need_track);
    a.selected_edges = {"f1.1", "f1.2", "e7"};
    // The flex piece and e7 make two, out of three selected edges.
    EXPECT_EQ(ui::selection_info(a).pieces, 2u);
    // The selection of a shape is held apart from the selected edges, which are still set here.
    a.selection = Selection{Selection::Kind::Board, "", 0};
    EXPECT_TRUE(ui::selection_info(a).shape);

    Driver d(a);
    d.extra = [&] { ui::selection_bar(a); };
    d.frames(2);
    EXPECT_EQ(d.widget("selection-bar").h, 24);
}

TEST_F(Kit, LanguageAndAppearanceRows) {
    App &a = start({"--no-start"});
    a.settings_open = true;
    Driver d(a);
    d.frames(3);
    // No language has been chosen yet, so the row says that it follows the system.
    EXPECT_EQ(d.widget("set-language").value, "As the system");
    d.click("set-language");
    d.click("lang-de");
    EXPECT_EQ(a.lang, std::optional<std::string>("de"));
    // The choice takes effect at once, for text looked up outside the window as well.
    EXPECT_EQ(i18n::tr("tool-select"), "Auswählen");
    EXPECT_EQ(d.widget("set-language").value, "Deutsch");

    // Recognised yet not exact codes name the language; nothing is marked.
    struct Case {
        std::string code, shown;
    };
    // The cases are built once, before the first pass, so the text expected for fr is looked up in
    // the language in force at that moment.
    for (const Case &c : {Case{"EN", "English"}, Case{"en-GB", "English"},
                          Case{"fr", i18n::tr("set-language-system")}}) {
        a.lang = c.code;
        d.frames(2);
        EXPECT_EQ(d.widget("set-language").value, c.shown) << c.code;
        d.click("set-language");
        // Even the system entry stays unmarked: a code that is not exactly one of the choices
        // marks none, although the row shows a name for it.
        for (std::string_view k : {"lang-system", "lang-en", "lang-de"})
            EXPECT_EQ(d.widget(k).state.find("selected"), std::string::npos) << c.code << k;
        // The list must be closed again, or the click in the next pass would meet an open one.
        d.click("set-language-label"); // closes the list
        EXPECT_FALSE(d.shown("lang-en"));
    }
    // The language is set through a free function and not on the app, so it is put back before the
    // rest of the test.
    i18n::set_language(i18n::Language::En);
    d.frames(2);

    // The appearance is ImGui's preference, kept in its ini text.
    ui::Context &ui = d.ui;
    EXPECT_EQ(ui.appearance, Appearance::System);
    d.click("set-appearance-dark");
    EXPECT_EQ(ui.appearance, Appearance::Dark);
    EXPECT_TRUE(a.dark_mode());
    EXPECT_NE(d.widget("set-appearance-dark").state.find("selected"), std::string::npos);
    // Copied into a string, because ImGui keeps the returned text in a buffer of its own that a
    // later save overwrites.
    const std::string ini = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(ini.find("[Corvane][appearance]\ntheme=dark\n"), std::string::npos) << ini;
    // Switching to light first makes the load below a real change.
    d.click("set-appearance-light");
    EXPECT_FALSE(a.dark_mode());
    ImGui::LoadIniSettingsFromMemory("[Corvane][appearance]\ntheme=dark\n");
    // The loaded preference reaches the app with the next frame, not with the load itself.
    d.frame();
    EXPECT_EQ(a.appearance, Appearance::Dark);
}

} // namespace
} // namespace cv::gui::test
