/*
 * Builds a new plan from the wizard's record and puts it in the editor, or starts the demo. The
 * quick start and the wizard meet in `create_layout`: the board and settings go into a local
 * layout, which then replaces the open one, and last the oval template is applied as an edit,
 * since edits act on the open plan. The small functions before it supply the record's presets,
 * texts and template parameters.
 */
#include "app/windows/start.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/new_plan.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::gui {

namespace {

// Each row is a message key, then width and depth in millimetres; `preset_label` divides by 1000,
// so 2440 shows as 2.44 m.
constexpr std::array<BoardPreset, 5> kPresets{{
    {"board-sheet", 2440, 1220},
    {"board-half-sheet", 1220, 610},
    {"board-two-sheets-square", 2440, 2440},
    {"board-two-sheets-long", 4880, 1220},
    {"board-door", 2000, 800},
}};

// Names are compared whole, so a spelling that differs from the wizard's `system` string gives no
// hint.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kHints{{
    {"Trix H0 C", "sys-trix-c"},
    {"Maerklin H0 C", "sys-maerklin-c"},
    {"Maerklin H0 K", "sys-maerklin-k"},
    {"Maerklin H0 M", "sys-maerklin-m"},
    {"Bemo H0m Standard", "sys-bemo"},
    {"Tillig H0 Standard", "sys-tillig"},
}};

// The address of the trains' first vehicle when it is a locomotive.
std::optional<std::uint16_t> first_locomotive(const TrainsFile &t) {
    if (t.vehicles.empty())
        return std::nullopt;
    // Looks at the front vehicle alone: a locomotive further back is not found.
    if (const auto *loco = std::get_if<LocoSpec>(&t.vehicles.front().kind))
        return loco->address;
    return std::nullopt;
}

} // namespace

std::span<const BoardPreset> board_presets() {
    return kPresets;
}

bool preset_selected(const BoardPreset &p, const NewLayoutWizard &w) {
    // The comparison is strict and keeps the directions apart: 2440.4 × 1220 selects the sheet,
    // 2440.5 × 1220 and 1220 × 2440 do not.
    return std::abs(w.width_mm - p.width_mm) < 0.5 && std::abs(w.depth_mm - p.depth_mm) < 0.5;
}

std::string preset_label(const BoardPreset &p) {
    return fmt::format("{} ({} \u00d7 {} m)", i18n::tr(p.key),
                       i18n::fmt_decimal(p.width_mm / 1000, 2),
                       i18n::fmt_decimal(p.depth_mm / 1000, 2));
}

void choose_system(NewLayoutWizard &w, std::string_view system) {
    w.system = std::string(system);
    if (const tracklib::SystemFile *s = tracklib::Library::global().system(system))
        if (auto ratio = tracklib::scale_ratio(*s))
            w.scale = *ratio;
}

std::optional<std::string_view> system_hint(std::string_view system) {
    for (const auto &[name, key] : kHints)
        if (name == system)
            return key;
    return std::nullopt;
}

std::optional<json::Value> template_params(const NewLayoutWizard &w) {
    if (w.start == WizardStart::Empty)
        return std::nullopt;
    json::Object o;
    o.push_back(json::Member{"system", json::Value(w.system)});
    // The starts build on each other: OvalLoop gives a passing loop, OvalSidings the passing loop
    // and two sidings, Oval the system alone.
    if (w.start != WizardStart::Oval)
        o.push_back(json::Member{"passing_loop", json::Value(true)});
    if (w.start == WizardStart::OvalSidings)
        o.push_back(json::Member{"sidings", json::Value(2)});
    return json::Value(std::move(o));
}

FileDialog open_plan_dialog() {
    return FileDialog{i18n::tr("menu-open"),
                      {{i18n::tr("filter-plans"), {"json", "tra", "layout", "any", "xtc", "scarm"}}},
                      std::nullopt};
}

void App::new_layout() {
    NewLayoutWizard w;
    // The palette's system comes first, then that of the last plan made, then the default. The
    // chosen string lives until the call ends, long enough for the view passed.
    choose_system(w, !palette_system.empty() ? palette_system
                     : last_new_system       ? *last_new_system
                                             : std::string(kDefaultSystem));
    // `start` stays Empty as well, so `create_layout` applies no template.
    w.with_board = false;
    create_layout(w);
}

void App::create_layout(const NewLayoutWizard &w) {
    Layout l = cv::new_layout(i18n::tr("untitled"));
    if (w.with_board) {
        Board b;
        b.name = i18n::tr("board-name");
        // The corners run round the rectangle from the origin: (0, 0), (2440, 0), (2440, 1220),
        // (0, 1220) for one sheet.
        b.outline = {{0, 0}, {w.width_mm, 0}, {w.width_mm, w.depth_mm}, {0, w.depth_mm}};
        l.boards.push_back(std::move(b));
    }
    l.settings = edit::new_plan_settings(session.library(), w.system, w.scale);
    // The last plan's message ("Opened …") does not speak of this one.
    status.clear();
    // `l` is moved away here; the steps below work on the open plan through `layout()`.
    replace_layout(std::move(l), std::nullopt);
    if (auto params = template_params(w)) {
        edit::ApplyTemplate t;
        t.generator = "oval";
        t.params = std::move(*params);
        // A board too small for the oval: the message stays on the status
        // line and the plan is made without track.
        (void)apply(edit::EditCommand(std::move(t)));
        clear_history();
        // The template belongs to the new plan: it starts unchanged.
        session = edit::EditSession(session.library(), Layout(layout()));
        restart_sim();
    }
    // Both are kept for the next `new_layout`, which asks the palette's system first.
    last_new_system = w.system;
    palette_system = w.system;
    // Comes last because a caller may pass the wizard's own record as `w`, which is read up to the
    // line above.
    wizard.reset();
}

void open_wizard(WindowsState &windows) {
    windows.wizard = NewLayoutWizard{};
    windows.start_screen = StartScreen::Wizard;
}

void App::start_demo() {
    Layout l = sim::demo::layout();
    l.name = i18n::tr("demo-name");
    replace_layout(std::move(l), std::nullopt, sim::demo::trains());
    set_run_mode(true);
    sim_server->command(sim::Command(sim::cmd::Power{true}));
    // Without a locomotive in front the speed command is left out, and the demo still plays with
    // the power on.
    if (auto loco = first_locomotive(trains))
        sim_server->command(sim::Command(sim::cmd::LocoSpeed{*loco, 60, true, std::nullopt}));
    sim_server->play();
}

void cancel_wizard(WindowsState &windows) {
    windows.wizard.reset();
    windows.start_screen = StartScreen::StartPage;
}

} // namespace cv::gui
