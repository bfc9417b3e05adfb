#pragma once
// `cv-sim tracklib`: RailModeller part libraries merged into the track
// library's system files, one `<id>.json` per track system. Parts an
// existing file already has are never changed, so hand corrections survive.

#include <optional>

#include "cv/base/result.hpp"
#include "cv/tracklib/rm_library.hpp"
#include "program/cli.hpp"

namespace cv::program {

// Reads every input before anything is written; prints one line per system
// and then the converter's notes on standard output. `key` unscrambles the
// libraries' texts; without one every library is refused.
[[nodiscard]] Status
run_tracklib(const cmd::Tracklib &args,
             const std::optional<tracklib::rmlib::TextKey> &key = tracklib::rmlib::kLibraryTextKey);

} // namespace cv::program
