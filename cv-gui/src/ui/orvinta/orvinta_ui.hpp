#pragma once
// The developer panel's Orvinta checklist: what Orvinta knows and which of
// it the plan and the trains file cover, with the rows that select the
// assigned element.

#include <string_view>

namespace cv::gui {
class Editor;
}

namespace cv::gui::panels {

// Rows that wrap: the next button stands on this line when it fits.
void same_line_if_fits(std::string_view next);

// The checklist section when Orvinta's registry is known, else the line
// that asks to connect Orvinta.
void ov_checklist_step(Editor &ed);
// The checklist section's body: the counts, the derive row and the lists.
void ov_checklist_section(Editor &ed);
// "Derive blocks" and the two trains file buttons, with their hover texts.
void ov_derive_row(Editor &ed);
// "Send to Dispatcher" with "also draw a track plan", and the send's stage
// and log lines while there is one.
void send_row(Editor &ed);

} // namespace cv::gui::panels
