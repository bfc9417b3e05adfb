/*
 * Builds the texts and message keys behind the feature panels' choices. Cover and road keys are
 * put together from the names the layout's JSON uses, so renaming a value there also changes the
 * catalogue key that is looked up.
 */
#include "app/terrain/choices.hpp"

#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

std::string cover_kind_key(CoverKind kind) {
    return "cover-" + std::string(json::name(kind));
}

std::string road_surface_key(RoadSurface surface) {
    return "road-" + std::string(json::name(surface));
}

std::string model_kind_key(std::string_view kind) {
    return "kit-group-" + std::string(kind);
}

std::vector<BoardEntry> grid_board_entries(const Layout &layout) {
    std::vector<BoardEntry> entries;
    // With a single board, an entry for all boards would choose the same thing as the board
    // itself, so it is left out.
    if (layout.boards.size() > 1)
        entries.push_back({std::nullopt, i18n::tr("grid-all-boards")});
    for (std::size_t i = 0; i < layout.boards.size(); ++i) {
        const std::string &name = layout.boards[i].name;
        entries.push_back(
            {i, name.empty() ? i18n::tr("grid-board-n", {{"n", i + 1}}) : name});
    }
    return entries;
}

std::string inventory_entry_text(std::string_view name, std::string_view key) {
    if (!name.empty())
        return std::string(name);
    if (!key.empty())
        return std::string(key);
    return i18n::tr("inv-own");
}

void add_consist_vehicle(std::vector<ConsistVehicle> &vehicles, std::string vehicle) {
    vehicles.push_back({std::move(vehicle), Facing::forward});
}

} // namespace cv::gui
