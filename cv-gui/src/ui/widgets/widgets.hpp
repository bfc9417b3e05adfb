#pragma once
// The widgets the panels use. Each is ImGui's own under a stable key and
// tells the probe what it showed.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "cv/base/text.hpp"

namespace cv::gui::ui {

// Logs the last item under `key`.
void probe_item(std::string_view key, std::string_view value, std::string state = {},
                std::string_view tip = {});

// While in scope, a selectable drawn selected shows the selection's look.
class SelectedLook {
  public:
    explicit SelectedLook(bool selected);
    ~SelectedLook();
    SelectedLook(const SelectedLook &) = delete;
    SelectedLook &operator=(const SelectedLook &) = delete;

  private:
    bool on_;
};

bool button(std::string_view text, std::string_view key, std::string_view tip = {});
// A button greyed out unless `enabled`; the probe reads "disabled" then.
bool enabled_button(bool enabled, std::string_view text, std::string_view key, std::string_view tip = {});
bool selectable(std::string_view text, std::string_view key, bool selected,
                std::string_view tip = {}, ImVec2 size = {0, 0});
bool checkbox(std::string_view text, std::string_view key, bool &value, std::string_view tip = {});
// Text drawn (and told the probe) at most this long: a label or a line at
// most kShownChars characters, a wrapped text kShownWrappedChars, cut with
// "…" (`shown_text`). A name from a damaged file may be hundreds of MB,
// which ImGui would lay out and reserve vertices for in full.
inline constexpr std::size_t kShownWrappedChars = 4000;
// `t` itself when it is short enough, else its cut copy kept in `keep`.
std::string_view fitted(std::string_view t, std::size_t max_chars, std::string &keep);

// A text line; coloured when a colour is given.
void text(std::string_view key, std::string_view text, std::optional<ImVec4> colour = std::nullopt);
void text_wrapped(std::string_view key, std::string_view text);
// Keeps the next widget on the line of the last one when `width` more
// points fit before the window's edge; else it starts a line of its own.
void beside_if_fits(float width);
// A dimmed note or tip, wrapped at the window's edge.
void note(std::string_view key, std::string_view text);
// A typed field's error, in red on its own line under the field, wrapped.
void field_error(std::string_view key, std::string_view text);
// A one-line text field on `text`, `width` points wide, showing `hint`
// while empty; true when the text changed this frame.
bool text_field(std::string_view key, std::string &text, float width, std::string_view hint = {});
// A one-line field on a copy of `current`, kept in the toolkit's memory
// while it has the focus: the copy in the frame it loses the focus with
// another text, else none. The layout sees no text half typed.
std::optional<std::string> committed_text_field(std::string_view key, const std::string &current,
                                                std::string_view hint, float width);

// One choice of several: a combo box whose entries are (key, text).
struct Choice {
    std::string key;
    std::string text;
};
// The index chosen this frame, or none.
std::optional<std::size_t> combo(std::string_view label_text, std::string_view key,
                                 std::span<const Choice> choices, std::size_t current);

// A number field on `value` kept within [lo, hi]: dragged at `speed` per
// point, shown as `number` writes it followed by `suffix`. A click that
// does not drag (or a Ctrl+click) turns it into a text field read with
// i18n::parse_number; Enter or leaving it takes the text, Escape drops it.
// True when `value` changed this frame. A value outside the range is shown
// as it stands until the user changes it.
bool number_field(std::string_view key, double &value, double lo, double hi, float speed,
                  const std::function<std::string(double)> &number, std::string_view suffix = {},
                  std::string_view tip = {});

// The scale ratio N of 1:N: "1:" and N, with the preset's name in
// parentheses when N is one of the common scales ("1:87 (H0)").
std::string scale_text(double n);
// N with no decimals when whole, else one, in the language's number format.
std::string format_ratio(double n);
// ImGui reads a drag field's format as printf's: the shown text with its
// percent signs doubled, so that a field shows a number formatted our way.
std::string literal_format(std::string_view text);
// The scale row: a preset list (its id from `label`), "1:" and a number
// field on N (5 to 500). True when `value` changed by more than 1e-9.
bool labelled_number(std::string_view label, double &value);

// Colours as 0-255 values. ImGui blends straight alpha; a translucent colour
// given premultiplied (its channels already times alpha) comes through
// `premultiplied`, the one conversion.
ImVec4 rgb(int r, int g, int b, int a = 255);
ImVec4 premultiplied(int r, int g, int b, int a);

} // namespace cv::gui::ui
