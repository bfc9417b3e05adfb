// The settings window's content: language, appearance, the update switch
// and the AI assistants' section.

#include "ui/windows/settings_ui.hpp"

#include <array>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/core/desktop/companions.hpp"
#include "ui/windows/ai_setup_ui.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// The window's height fits its content again from the next frame, for
// rows and messages that come in while it is open.
void fit_height() { ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), 0)); }

// The stored code is optional, and an empty one means that the system's language is followed. That
// choice therefore clears the code and sets the language straight from the system, while the two
// named languages store their code first and leave the switch to apply_language.
void language_row(App &ed) {
    ui::text("set-language-label", i18n::tr("set-language"));
    ImGui::SameLine();
    // The closed box names the language the code is recognised as; an entry
    // is marked only for the exact stored code.
    const std::optional<i18n::Language> known =
        ed.core_state().lang ? i18n::Language::from_code(*ed.core_state().lang) : std::nullopt;
    const std::string system = i18n::tr("set-language-system");
    // Language names stand in their own language.
    const std::string preview = !known                              ? system
                                : known->id() == i18n::Language::De ? "Deutsch"
                                                                    : "English";
    // ImGui builds the id from the part after "###" alone, so the box keeps its identity when the
    // preview changes with the language.
    const bool open = ImGui::BeginCombo("###set-language", preview.c_str());
    ui::probe_item("set-language", preview, open ? "open" : "");
    // EndCombo may be called only after a BeginCombo that returned true, so a closed box leaves
    // here.
    if (!open)
        return;
    if (ui::selectable(system, "lang-system", !ed.core_state().lang)) {
        ed.core_state().lang.reset();
        i18n::set_language(i18n::system_language());
    }
    if (ui::selectable("English", "lang-en", ed.core_state().lang == "en")) {
        ed.core_state().lang = "en";
        ed.apply_language();
    }
    if (ui::selectable("Deutsch", "lang-de", ed.core_state().lang == "de")) {
        ed.core_state().lang = "de";
        ed.apply_language();
    }
    ImGui::EndCombo();
}

void appearance_row(App &ed) {
    ui::text("set-appearance-label", i18n::tr("set-appearance"));
    ImGui::SameLine();
    const std::array<std::pair<Appearance, std::string_view>, 3> rows{{
        {Appearance::System, "set-appearance-system"},
        {Appearance::Light, "set-appearance-light"},
        {Appearance::Dark, "set-appearance-dark"},
    }};
    ui::Context &ctx = ui::context();
    for (const auto &[value, key] : rows) {
        const std::string text = i18n::tr(key);
        // Each entry gets the width of its own text. A selectable without a width would stretch to
        // the right edge and leave no room for the next one on the line.
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        if (ui::selectable(text, key, ctx.appearance == value, {}, size) &&
            ctx.appearance != value) {
            // The value goes to both the UI context and the application's state, which must stay
            // equal. A click on the current choice is passed over above, so it doesn't mark the
            // settings for saving.
            ctx.appearance = value;
            ed.core_state().appearance = value;
            ImGui::MarkIniSettingsDirty();
        }
        ImGui::SameLine();
    }
    // The loop ends with SameLine, so without this the next row would continue beside the last
    // entry.
    ImGui::NewLine();
}

void copy_ai_setup(App &ed, const Path &server);

} // namespace

void ui::settings_body(App &ed) {
    language_row(ed);
    appearance_row(ed);
    if (!ed.update.base.empty())
        ui::checkbox(i18n::tr("set-check-updates"), "set-check-updates",
                     ed.core_state().check_updates, i18n::tr("set-check-updates-tip"));
    ImGui::Separator();
    ui::text("ai-title", i18n::tr("ai-title"));
    ui::text_wrapped("ai-explain", i18n::tr("ai-explain"));
    const std::optional<Path> server = ai_setup::mcp_server_path(ed.desktop());
    if (!server) {
        ui::text_wrapped("ai-no-server", i18n::tr("ai-no-server"));
        return;
    }
    // The states are kept between frames and fetched only while there are none, or again after a
    // change was applied below.
    if (!ed.windows_state().ai_states) {
        ed.windows_state().ai_states = ai_setup::refresh_states(ed.desktop());
        fit_height();
    }
    // The rows only note what was asked for. It is carried out once they are all drawn, so the
    // states aren't replaced while the list is still reading them.
    std::optional<ai_setup::Request> request;
    ai_setup::rows(ed.windows_state().ai_states, request);
    if (request) {
        const ai_setup::ApplyResult r =
            ai_setup::apply(ed.desktop(), request->assistant, *server, request->enable);
        // The result is stored because the click lasts one frame and the message has to be drawn
        // in the following ones too. Its flag picks the colour.
        ed.windows_state().ai_message = std::pair<bool, std::string>{r.ok, r.message};
        ed.windows_state().ai_states = ai_setup::refresh_states(ed.desktop());
        fit_height();
    }
    if (ed.windows_state().ai_message) {
        const style::Theme &t = style::theme(ui::context().dark);
        ui::text("ai-message", ed.windows_state().ai_message->second,
                 ed.windows_state().ai_message->first ? t.success : t.error);
    }
    // This comes after the message is drawn, so the note about a copy appears from the next frame,
    // when the refitted height applies as well.
    copy_ai_setup(ed, *server);
}

namespace {

void copy_ai_setup(App &ed, const Path &server) {
    if (ui::button(i18n::tr("ai-copy"), "ai-copy", i18n::tr("ai-copy-tip"))) {
        ed.desktop().set_clipboard_text(ai_setup::snippet(server));
        ed.windows_state().ai_message = std::pair<bool, std::string>{true, i18n::tr("ai-copied")};
        fit_height();
    }
}

} // namespace

} // namespace cv::gui
