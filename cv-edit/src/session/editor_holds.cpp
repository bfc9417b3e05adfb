/*
 * Finds which editor processes hold a file, through one lock file per place beside it, and lets a
 * holder append the address it listens on to its lock, where the search reads it back.
 */
#include "cv/edit/editor_holds.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "cv/base/file_hold.hpp"
#include "cv/base/read_file.hpp"

namespace cv::edit {

namespace {

constexpr std::string_view kListening = "listening on ";

} // namespace

// The suffix is added to the whole name, extension kept: for `a.json`, place 1 or less gives
// `a.json.autosave.lock`, place 2 `a.json.2.autosave.lock`.
std::filesystem::path editor_lock(const std::filesystem::path &file, int place) {
    std::filesystem::path lock = file;
    lock +=
        place <= 1 ? std::string(".autosave.lock") : "." + std::to_string(place) + ".autosave.lock";
    return lock;
}

std::vector<EditorHolder> editors_holding(const std::filesystem::path &file) {
    std::vector<EditorHolder> out;
    for (int place = 1; place <= kMaxEditorPlaces; ++place) {
        const std::filesystem::path lock = editor_lock(file, place);
        const std::optional<long> pid = holder_of(lock);
        // A free place does not end the search: later ones may still be held.
        if (!pid)
            continue;
        EditorHolder h;
        h.pid = *pid;
        // A lock file is a few short lines; a larger one says nothing more.
        if (auto text = read_file(lock, FileLimit{4096, "an editor's lock file"}); text.ok()) {
            std::string_view rest = *text;
            while (!rest.empty()) {
                const auto end = rest.find('\n');
                const std::string_view line = rest.substr(0, end);
                // A line with the prefix alone is passed over; of several addresses the last one
                // told wins.
                if (line.starts_with(kListening) && line.size() > kListening.size())
                    h.address = std::string(line.substr(kListening.size()));
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            }
        }
        out.push_back(std::move(h));
    }
    return out;
}

void tell_editor_address(const std::filesystem::path &lock, std::string_view address) {
    // Appended: the lock's first line, its holder's id, stays as taken.
    const int fd = ::open(lock.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    // Without O_CREAT a missing lock is not made, and a symbolic link is refused; the address then
    // stays untold.
    if (fd < 0)
        return;
    const std::string line = std::string(kListening) + std::string(address) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace cv::edit
