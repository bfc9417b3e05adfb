#pragma once
// The plan a club made through cv-mcp, beside the checkout
// (../shared/data/plans/club57.*, its README says how): 10,089 pieces on 57
// boards with a hill, a pond, a forest and a road each, laid piece by
// piece so that the plan's edits list every piece added; 6,156 sections,
// 2,052 blocks, 8,094 rail gaps, 969 track ends, and its trains file of 50
// trains. The benchmarks use it beside the generated club plans
// (club_plan.hpp), which differ from it where costs hide.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cv/base/check.hpp"

namespace cv::test {

// A plain straight of the plan's middle board.
inline constexpr const char *kClubMadePiece = "p25140";

// What of the plan is missing where its files are not beside the checkout
// (a clone without the shared folder), for a benchmark row of the plan to
// skip with; empty where both are there.
inline std::string club_made_missing() {
    for (const char *kind : {"layout", "trains"}) {
        const std::filesystem::path file =
            std::filesystem::path(CV_SHARED_PLANS_DIR) / (std::string("club57.cv-") + kind + ".json.gz");
        if (!std::filesystem::exists(file))
            return "the club-made plan is not here: " + file.lexically_normal().string() + " is absent";
    }
    return {};
}

// The plan and its trains unzipped into `dir` under names that pair them,
// so that the editor opens the trains with the plan; the plan's path. The
// trains file is beside it as "club57.cv-trains.json".
inline std::filesystem::path unzip_club_made(const std::filesystem::path &dir) {
    for (const char *kind : {"layout", "trains"}) {
        const std::string name = std::string("club57.cv-") + kind + ".json";
        const std::string unzip = "gzip -dc '" + (std::filesystem::path(CV_SHARED_PLANS_DIR) / (name + ".gz")).string() +
                                  "' > '" + (dir / name).string() + "'";
        CV_CHECK(std::system(unzip.c_str()) == 0, "the club's plan: unzipping " + name);
    }
    return dir / "club57.cv-layout.json";
}

} // namespace cv::test
