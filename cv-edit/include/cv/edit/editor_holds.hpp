#pragma once
// The running editors that have a plan file open, as cv-mcp's file mode
// learns of them: each editor holds a lock file beside the plan
// ("<file>.autosave.lock" for the first, "<file>.2.autosave.lock", ".3" …
// for the next, `FileHold`), whose first line is its process id and whose
// last "listening on <address>" line, once it listens, is where its
// clients reach it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::edit {

// Editors at once on one plan; past this many an editor holds none.
inline constexpr int kMaxEditorPlaces = 32;

// The lock file of place `place` (from 1) among the editors of `file`.
std::filesystem::path editor_lock(const std::filesystem::path &file, int place);

struct EditorHolder {
    long pid = 0;                       // 0 when the lock file does not say
    std::optional<std::string> address; // "127.0.0.1:7250"; none before it listens
    bool operator==(const EditorHolder &) const = default;
};

// The running editors that hold `file`, in the order of their places.
std::vector<EditorHolder> editors_holding(const std::filesystem::path &file);

// Adds "listening on <address>" to `lock`, a lock file this process holds;
// nothing when it cannot be written.
void tell_editor_address(const std::filesystem::path &lock, std::string_view address);

} // namespace cv::edit
