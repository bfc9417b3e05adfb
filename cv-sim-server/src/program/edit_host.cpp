#include "program/edit_host.hpp"

namespace cv::program {

HeadlessSession::HeadlessSession(Layout layout, std::optional<std::filesystem::path> layout_path, TrainsFile trains,
                                 std::optional<std::filesystem::path> trains_path)
    : session_(std::move(layout), std::move(layout_path)), trains_have_file_(trains_path.has_value()) {
    // The session takes a trains file only with its path; the demo trains
    // have none, and a save then stops at them as it would without a path.
    session_.set_trains(std::move(trains), trains_path.value_or(std::filesystem::path()));
}

std::optional<std::string> HeadlessSession::folder() const {
    if (!session_.path())
        return std::nullopt;
    std::filesystem::path dir = session_.path()->parent_path();
    return (dir.empty() ? std::filesystem::path(".") : dir).string();
}

Result<json::Value> HeadlessSession::apply(const json::Value &) {
    return fail("edit commands are not in this build yet (they need the edit command set)");
}

Result<json::Value> HeadlessSession::history(std::string_view action) {
    if (action == "save" && !trains_have_file_ && session_.trains_dirty()) {
        auto r = session_.save();
        if (!r.ok())
            return fail(session_.dirty() ? r.error() : "no file for the trains: the vehicle changes are not saved");
        return r;
    }
    return session_.history(action);
}

Result<json::Value> HeadlessSession::set_vehicles(const json::Value &command) { return session_.set_vehicles(command); }

json::Value HeadlessSession::run_query(std::string_view what, const json::Value &args) {
    return session_.run_query(what, args);
}

} // namespace cv::program
