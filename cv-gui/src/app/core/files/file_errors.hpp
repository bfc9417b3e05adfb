#pragma once
// A failure to open, import or save a plan file as the user reads it: the
// file's name and the reason in plain words, with the loader's own text
// (the JSON line and column, the system's error) kept for the details.

#include <filesystem>
#include <string>
#include <string_view>

namespace cv::gui {

struct FileError {
    std::string text;    // "Cannot open a.cv-layout.json: the file does not exist"
    std::string details; // the full path and the loader's text
    std::string status;  // the status line written with it, not shown twice
    bool operator==(const FileError &) const = default;
};

enum class FileAction : unsigned char { Open, Import, Save };

// `error` is the loader's or writer's text ("i/o: …", "json: …",
// "unsupported format_version …", "damaged layout: …").
FileError file_error_of(FileAction action, const std::filesystem::path &file, std::string_view error);
// The same for a notice naming `name` ("a.tra + b.tra") with `where` (the
// full paths) in the details.
FileError file_error_named(FileAction action, std::string_view name, std::string_view where,
                           std::string_view error);

// The reason in the user's words for the loader's or writer's text.
std::string plain_reason(FileAction action, std::string_view error);

} // namespace cv::gui
