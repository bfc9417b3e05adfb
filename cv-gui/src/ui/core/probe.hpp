#pragma once
// What each widget of a frame showed, by its stable key: its rectangle, its
// state and its value. Tests find widgets through it (the in-process driver
// and, through CV_GUI_PROBE, the real program), never by screen position.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cv::gui::ui {

struct ProbeEntry {
    std::string key;
    float x = 0, y = 0, w = 0, h = 0; // screen points
    std::string state;                // "selected,hovered,..." as applies
    std::string value;                // the text shown or the value held
    std::string tip;                  // the hover text, when it has one
    // Set for widgets: the window the widget sits in (its root's name), and
    // where the widget runs out of that window without a scroll bar that
    // reaches it: "right", "left", "below" or empty.
    std::string window{};
    std::string overflow{};
};

// Shapes the painter drew this frame, per layer and colour (RGBA). The plan
// canvas fills them.
using PainterCounts = std::map<std::pair<std::string, std::uint32_t>, std::size_t>;

class Probe {
  public:
    void begin_frame();
    void log(ProbeEntry e);
    // The entry of `key` in the last frame, or none.
    const ProbeEntry *find(std::string_view key) const;
    bool has_state(std::string_view key, std::string_view state) const;

    std::vector<ProbeEntry> entries; // filled by `log` alone
    PainterCounts painter;
    // Whether the canvas logs the plan's texts ("plan-text:<layer>:<n>").
    // The running program logs them only when a test asks for them: on a
    // plan of loose pieces they are ten thousand gap labels, copied,
    // compared and written out every frame.
    bool plan_texts = true;

    // A run of entries, one a frame, that frames log alike one after
    // another: the plan's texts, thousands of them on a plan of loose
    // pieces. With the `signature` of the run logged last, that run is
    // logged again as it stood and its part of the file is the text
    // written for it then: true, and the caller logs nothing of it. False:
    // the caller logs the run's entries with `log` and closes it with
    // `end_run`. A run's keys are its own: a key logged outside the run is
    // not looked for among them.
    bool kept_run(std::uint64_t signature);
    void end_run();

    // [{"key": …, "rect": [x, y, w, h], "state": …, "value": …, "tip": …}, …]
    std::string to_json() const;

  private:
    // Each key's place in `entries`: a plan of loose pieces end to end
    // writes thousands of labels a frame, and a scan per entry made the
    // frame quadratic in them.
    std::unordered_map<std::string, std::size_t> places_;

    // The run of this frame, at `run_at_` in `entries` up to `run_end_`;
    // between frames its entries wait in `run_`, its keys' places within
    // it in `run_places_` and its part of the file in `run_text_` (made on
    // the first `to_json` after it was logged).
    static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
    std::size_t run_at_ = kNoRun, run_end_ = kNoRun;
    std::optional<std::uint64_t> run_signature_;
    std::uint64_t pending_signature_ = 0;
    std::vector<ProbeEntry> run_;
    std::unordered_map<std::string, std::size_t> run_places_;
    mutable std::string run_text_;
};

} // namespace cv::gui::ui
