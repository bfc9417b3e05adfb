#pragma once
// The built-in data files compiled into the library from cv-track-lib/data
// (the sources are generated at build time by cmake/embed_files.cmake).

#include <span>
#include <string_view>

namespace cv::tracklib {

struct BuiltinSystemText {
    std::string_view id;   // the file name without ".json"
    std::string_view text; // the whole file
};

// One embedded file: its path under the data folder without the extension
// ("faller", "db/signal-hp-1") and its bytes.
struct EmbeddedFile {
    std::string_view name;
    std::string_view bytes;
};

// In the byte order of the file names.
std::span<const BuiltinSystemText> builtin_system_texts();

// The kit files in catalogue order (Faller, DB, Märklin).
std::span<const EmbeddedFile> builtin_kit_texts();
// Every kits/models/<maker>/<name>.glb and every preview <name>.png beside
// it, each in the byte order of the paths.
std::span<const EmbeddedFile> builtin_model_files();
std::span<const EmbeddedFile> builtin_preview_files();

} // namespace cv::tracklib
