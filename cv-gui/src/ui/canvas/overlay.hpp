#pragma once
// The tools' overlay over the plan: near gaps, the current and the first
// connect end, grade places, connect and proposal previews, part
// previews, the selected flex's handles, the move snap, drag guides and
// the band. Painted by the canvas once per frame in track mode after the
// track; it reads the App and changes nothing but asks for another frame
// while the current end pulses.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/tools/pending.hpp"
#include "app/palette/part_key.hpp"
#include "cv/layout/settings.hpp"
#include "cv/layout/track.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::tools {

struct OverlayColours {
    ImU32 accent, good, warn, bad, label_ground;
};
OverlayColours overlay_colours(bool dark);
// Every component × f, rounded half up and clamped to 0..255.
ImU32 scaled(ImU32 colour, float f);

// "{mm} mm, {deg}°", one decimal each in the language's way: the near
// gaps' and the move snap's labels.
std::string mm_deg_label(double mm, double deg);
// Good within the tolerances (bounds included), else warn.
ImU32 gap_colour(const OverlayColours &c, const Limits &lim, double distance_mm, double angle_deg);
// Good when the snap joins, or within the angle tolerance and on a plate
// or within the distance tolerance; else warn up to 3 × the distance
// tolerance, bad beyond.
ImU32 snap_colour(const OverlayColours &c, const Limits &lim, const SnapHint &snap);

// A mark of the drag guides: a measured distance between two points.
struct GuideMark {
    Vec2 from, to;
    double value_mm = 0;
    bool fits = false;
};
struct Guides {
    std::vector<GuideMark> marks;
    std::vector<std::array<Vec2, 2>> line;
};

// What the toolkit tells the overlay: the theme, the input time (s) and
// whether the current end pulses (`EndPulse`).
struct OverlayClock {
    bool dark = false;
    double time = 0;
    bool pulse = true;
};

// Since when the current end pulses. It pulses while the window has the
// input focus, for `kSeconds` after the user's hand last moved or the end
// became another, and then stands at its resting radius. A pulse kept
// while the window merely had the focus went on for as long as the editor
// stayed open after an edit that marked an end (a client's too): a frame
// drawn every 50 ms for a ring nobody watched, half a core on a club plan
// under llvmpipe where the editor at rest takes 1 %.
struct EndPulse {
    static constexpr double kSeconds = 10;
    std::optional<EdgeEnd> end;
    double since = 0; // the toolkit's input time, s
    // Whether `current` pulses at `time` (s); `hand_moved`: the user's
    // input came this frame.
    bool pulses(const std::optional<EdgeEnd> &current, bool hand_moved, bool focused, double time);
};

// The current end's ring radius: 10 + 3 |sin 4t| while pulsing, else 12.
float end_ring_radius(bool pulsing, double time);

// With `gaps_kept`, the near gaps are left to the canvas's kept layer of
// them (near_gap_marks.hpp), painted in the overlay's place.
void draw_overlay(Editor &ed, ui::Painter &painter, const std::optional<Vec2> &pointer,
                  const std::optional<PartKey> &dragged_part, const OverlayClock &clock,
                  bool gaps_kept = false);

// The layers that paint state of the drags, also for tests.
void paint_move_snap(ui::Painter &painter, const OverlayColours &c, const Limits &lim,
                     const SnapHint &snap);
void paint_guides(ui::Painter &painter, const OverlayColours &c, const Guides &g);
void paint_band(ui::Painter &painter, const OverlayColours &c, Vec2 start, Vec2 current);

} // namespace cv::gui::tools
