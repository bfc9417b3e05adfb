#pragma once
// Reference photos: the photo a new file makes, what the viewers are told
// of the photo shown, and the merge key of a photo's edits. The window is
// drawn in ui/windows/photos_window.cpp.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv/layout/layout.hpp"
#include "cv/protocol/server_msg.hpp"

namespace cv::server {
class SimServer;
}

namespace cv::gui {
struct WindowsState;
}

namespace cv::gui::photos {

// Shows `photo` in the viewers of `server` (none: withdraws the one shown).
void show_photo(WindowsState &windows, server::SimServer *server,
                const std::optional<PhotoRef> &photo);
// The window closed: the photo shown in the viewers is withdrawn.
void close_window(WindowsState &windows, server::SimServer *server);

protocol::PhotoView view_of(const PhotoRef &photo);

// The photo "Add photo…" places for the image at `path`: aimed at the
// middle of the first board's bounds (else at `fallback`, mm) at z 0, from
// 1500 mm further along y and 400 mm up; no id (the command gives one).
PhotoRef new_photo(const Layout &layout, const std::filesystem::path &path, Vec2 fallback);

// Whether the file at `path` begins as a JPEG or PNG image does: a text
// file named ".jpg" is no photo the viewers could show.
bool is_photo_file(const std::filesystem::path &path);

// "photo <id>": the edits of one photo within a second make one step.
std::string merge_key(std::string_view id);

// A `Photo` message to the viewers and editors. A photo names a file on
// this computer, so only clients on this computer are sent one; that none
// is shown any more goes to all of them.
void tell_viewers(server::SimServer &server, const std::optional<PhotoRef> &photo);

} // namespace cv::gui::photos
