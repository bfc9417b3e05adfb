#include "app/core/files/plan_read.hpp"

#include <algorithm>
#include <system_error>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

namespace {

constexpr std::string_view kTrainsSuffix = ".cv-trains.json";

bool file_exists(const Path &p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

} // namespace

Path trains_beside(const Path &layout_file) {
    return layout_file.parent_path() /
           (layout_name_from_path(layout_file) + std::string(kTrainsSuffix));
}

Result<PlanRead> read_plan(const Path &path, const std::optional<Path> &remembered,
                           const sim::SimConfig &config) {
    auto loaded = load_layout_file(path);
    if (!loaded.ok())
        return loaded.take_error();
    PlanRead read;
    read.layout = std::move(*loaded);
    read.derived = edit::refresh_derived(read.layout);

    std::vector<Path> candidates;
    if (remembered)
        candidates.push_back(*remembered);
    candidates.push_back(trains_beside(path));
    candidates.push_back(path.parent_path() / (read.layout.name + std::string(kTrainsSuffix)));
    if (auto found = std::find_if(candidates.begin(), candidates.end(), file_exists);
        found != candidates.end()) {
        read.trains_file = *found;
        if (auto trains = load_trains_file(*found); trains.ok())
            read.trains = std::move(*trains);
        else
            read.trains_error = trains.error();
    }

    if (auto built = sim::Sim::create(read.layout, config); built.ok())
        read.sim = std::make_unique<sim::Sim>(std::move(*built));
    return read;
}

} // namespace cv::gui
