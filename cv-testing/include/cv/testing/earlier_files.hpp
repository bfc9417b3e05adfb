#pragma once
// Files as earlier versions wrote them, which every reader still opens
// (cv-testing/data/earlier):
// - shared-vehicle.cv-layout.json with shared-vehicle.cv-trains.json: the
//   demo's plan and trains (`cv-sim demo`) and a train X of the loco L3,
//   placed on e2 after F1, which holds L3 too: earlier editors offered a
//   loco already in another train, and placing it did not check.
// - long-id.cv-layout.json: the demo's plan with its node n0 renamed to an
//   id of 1,025 bytes (`kLongNodeId`), the edges' references too: past the
//   bound a new id has.
// A test copies them into a folder of its own, since the programs write
// beside a plan they open.

#include <filesystem>
#include <string>
#include <string_view>

namespace cv::test {

inline const std::string kLongNodeId(1025, 'n');

inline std::filesystem::path earlier_file(std::string_view name) {
    return std::filesystem::path(CV_SAMPLES_DIR) / "earlier" / name;
}

// The plan `<stem>.cv-layout.json` copied into `dir`, with its trains file
// where it has one; the plan's path there.
inline std::filesystem::path copy_earlier_plan(std::string_view stem, const std::filesystem::path &dir) {
    namespace fs = std::filesystem;
    const std::string name(stem);
    for (const char *suffix : {".cv-layout.json", ".cv-trains.json"})
        if (fs::exists(earlier_file(name + suffix)))
            fs::copy_file(earlier_file(name + suffix), dir / (name + suffix), fs::copy_options::overwrite_existing);
    return dir / (name + ".cv-layout.json");
}

} // namespace cv::test
