#pragma once
// The club plan made as a club makes it, through cv-mcp piece by piece
// (../shared/data/plans/club57.*: 10,089 pieces on 57 boards, 6,156
// sections, 2,052 blocks, 8,094 gaps, 969 track ends, scenery on every
// board, and 50 trains of a locomotive and two cars, one per loop, their
// locomotives at addresses 1 to 50). It is kept gzipped beside the tree;
// the benchmarks unzip it once into their data folder under names that
// pair the trains with the plan, so that the editor opens both.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace bench {

// The plan and its trains' file in `dir`, unzipped from `from` when they
// are not there yet; empty paths when `from` has no such files.
inline std::pair<std::filesystem::path, std::filesystem::path>
club_made_plan(const std::filesystem::path &from, const std::filesystem::path &dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path plan = dir / "club57.cv-layout.json", trains = dir / "club57.cv-trains.json";
    for (const auto &[zipped, out] : {std::pair{from / "club57.cv-layout.json.gz", plan},
                                      std::pair{from / "club57.cv-trains.json.gz", trains}}) {
        if (fs::exists(out))
            continue;
        if (!fs::exists(zipped))
            return {};
        // Unzipped beside, then renamed: an interrupted run leaves no half file.
        const fs::path part = out.string() + ".part";
        const std::string command = "gzip -dc '" + zipped.string() + "' > '" + part.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
        fs::rename(part, out, ec);
        if (ec)
            return {};
    }
    return {plan, trains};
}

} // namespace bench
