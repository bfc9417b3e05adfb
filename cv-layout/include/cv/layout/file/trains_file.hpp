#pragma once
// The trains file `<name>.cv-trains.json`: its text and its load (version
// check and records; no repairs). Load errors have the layout file's texts.

#include <filesystem>
#include <string>
#include <string_view>

#include "cv/base/read_file.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/trains.hpp"

namespace cv {

// Pretty-printed, without a final line feed; a number that is not finite
// is written as null.
std::string trains_to_json(const TrainsFile &t);
// The same text, or an error naming the record and key of the first number
// that is not finite where the file would not read it back.
[[nodiscard]] Result<std::string> trains_to_json_checked(const TrainsFile &t);

[[nodiscard]] Result<TrainsFile> trains_from_json(std::string_view text);

// A trains file is read as a layout file is, up to the same size.
inline constexpr FileLimit kTrainsFileLimit{kMaxFileBytes, "a trains file"};

[[nodiscard]] Result<TrainsFile> load_trains_file(const std::filesystem::path &path);
// Replaces the file through a temporary file; the previous file stays on failure.
[[nodiscard]] Status save_trains_file(const std::filesystem::path &path, const TrainsFile &t);

// Replaces the vehicle's bodies by `count` equal ones over its length over
// buffers; 0 or 1 leaves it a single body (no list).
void split_bodies_evenly(Vehicle &v, unsigned count);

} // namespace cv
