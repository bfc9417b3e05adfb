#pragma once
// How a fresh plan begins: the new-layout wizard's record, its board
// presets and system hints, and what the start page lists and asks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/desktop/platform.hpp"
#include "cv/json/value.hpp"

namespace cv::gui {

// What shows instead of the plan: nothing, the start page, or the
// new-layout wizard.
enum class StartScreen : std::uint8_t { Closed, StartPage, Wizard };

struct WindowsState;

// What a new layout begins with on its board.
enum class WizardStart : std::uint8_t { Empty = 0, Oval = 1, OvalLoop = 2, OvalSidings = 3 };

// The settings of a layout about to be made; the defaults are the guided
// start's first values.
struct NewLayoutWizard {
    std::string system{"Maerklin H0 C"};
    unsigned step = 0; // 0 board, 1 track, 2 what to start with
    double width_mm = 2440, depth_mm = 1220;
    double scale = 87; // 1:n
    bool with_board = true;
    WizardStart start = WizardStart::Empty;
    bool operator==(const NewLayoutWizard &) const = default;

    // The body of the current step and the button row (cv-gui-ui,
    // ui/windows/start_ui.cpp); the buttons set `cancel` or `create`.
    void ui(bool &cancel, bool &create);
};

struct BoardPreset {
    std::string_view key;
    double width_mm = 0, depth_mm = 0;
};
std::span<const BoardPreset> board_presets();

// The wizard's Cancel: its values dropped, back to the start page.
void cancel_wizard(WindowsState &windows);
// The guided start from any state.
void open_wizard(WindowsState &windows);
// Within half a millimetre of the preset in both directions.
bool preset_selected(const BoardPreset &preset, const NewLayoutWizard &w);
// "One sheet (2.44 × 1.22 m)".
std::string preset_label(const BoardPreset &preset);

// The wizard's track system, and with it the system's scale in the scale
// field (kept when the catalogue names no ratio for the system); the user
// may still change the scale after.
void choose_system(NewLayoutWizard &w, std::string_view system);

// The message key of a system's one-line hint; none for most systems.
std::optional<std::string_view> system_hint(std::string_view system);

// The "oval" template's parameters for the start chosen; none for Empty.
std::optional<json::Value> template_params(const NewLayoutWizard &w);

// The start page's open card: one filter of every plan format it reads.
FileDialog open_plan_dialog();

// The recent plans the start page links, at most six.
inline constexpr std::size_t kStartRecent = 6;

} // namespace cv::gui
