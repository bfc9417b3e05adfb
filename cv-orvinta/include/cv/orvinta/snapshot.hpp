#pragma once
// The snapshot file `<layout name>.cv-ov.json` beside a layout: Orvinta's
// registries as last received, kept untouched, so that the editor, `cv-sim
// check` and `ov-update` and the MCP server's mapping proposal work while
// Orvinta is not connected.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::ov {

// The snapshot beside the layout file: its layout name (the file name
// without ".cv-layout.json", else without ".json") and ".cv-ov.json".
std::filesystem::path snapshot_path(const std::filesystem::path &layout_path);

inline constexpr std::uint32_t kSnapshotFormatVersion = 1;

struct SnapshotFile {
    std::uint32_t format_version = kSnapshotFormatVersion;
    // Kind ("sensors", "placements", …) → the items as Orvinta sent them;
    // always an object, every object in it held in key order.
    json::Value registries = json::Value(json::Object{});
    bool operator==(const SnapshotFile &) const = default;
};

// Two spaces per level, `format_version` first, the keys of every object in
// `registries` in ascending byte order, one line feed at the end.
std::string snapshot_text(const SnapshotFile &s);

// Reads the object form or the array form [format_version, registries];
// UTF-8 text, both keys exactly once, nothing but white space after the
// value. Errors are the reader's own texts ("missing field `registries` at
// line 3 column 1", "stream did not contain valid UTF-8"), or that of
// `check_snapshot_version`.
[[nodiscard]] Result<SnapshotFile> snapshot_from_text(std::string_view text);
// The file system's message when the file cannot be read, else as above.
[[nodiscard]] Result<SnapshotFile> read_snapshot(const std::filesystem::path &path);
// Replaces the file through a temporary file beside it; the old one stays on failure.
[[nodiscard]] Status save_snapshot(const std::filesystem::path &path, const SnapshotFile &s);

// Refuses a file of another `format_version` than this program's, whose
// registries may mean something else: "an Orvinta snapshot of
// format_version 2: this program reads version 1". A value without the key
// (a bare registries object) passes.
[[nodiscard]] Status check_snapshot_version(const json::Value &file);

// The registries a file holds: a snapshot's `registries` when it is an
// object with one, else the whole value when that is an object (a bare
// registries object), else an empty object.
json::Value registries_of(const json::Value &file);

} // namespace cv::ov
