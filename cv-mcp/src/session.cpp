// File mode's session. The layout and trains files are read and written
// here; applying edit commands, undo steps and the plan queries belong to
// the edit session of cv-edit, which this build does not have yet, so those
// arms answer with the session's error and change nothing.

#include <system_error>

#include <fmt/format.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/queries.hpp"
#include "editing.hpp"

namespace cv::mcp {

namespace {

constexpr std::string_view kNotBuilt = "editing a layout file is not in this build yet (it needs the edit session)";

class LayoutFileSession final : public FileSession {
public:
    LayoutFileSession(Layout layout, std::filesystem::path path) : layout_(std::move(layout)), path_(std::move(path)) {}

    void set_trains(TrainsFile t, std::filesystem::path p) {
        trains_ = std::move(t);
        trains_path_ = std::move(p);
    }

    const Layout &layout() const override { return layout_; }
    const TrainsFile &trains() const override { return trains_; }
    std::optional<std::string> folder() const override {
        return path_.parent_path().empty() ? std::string(".") : path_.parent_path().string();
    }
    Result<json::Value> apply(const json::Value &) override { return fail(std::string(kNotBuilt)); }
    Result<json::Value> history(std::string_view action) override {
        if (action == "undo")
            return fail("nothing to undo");
        if (action == "redo")
            return fail("nothing to redo");
        if (action != "save")
            return fail(fmt::format("unknown history action {}", action));
        CV_TRY(save_layout_file(path_, layout_));
        return json::Value(json::make_object({{"save", path_.string()}}));
    }
    Result<json::Value> set_vehicles(const json::Value &) override { return fail(std::string(kNotBuilt)); }
    json::Value run_query(std::string_view, const json::Value &) override {
        return server::error_object(std::string(kNotBuilt));
    }

private:
    Layout layout_;
    TrainsFile trains_;
    std::filesystem::path path_;
    std::optional<std::filesystem::path> trains_path_;
};

} // namespace

Result<std::unique_ptr<FileSession>> open_file_session(const std::filesystem::path &path,
                                                       std::optional<std::string> *trains_error) {
    auto layout = load_layout_file(path);
    if (!layout.ok())
        return fail(fmt::format("cannot open {}: {}", path.string(), layout.error()));
    auto s = std::make_unique<LayoutFileSession>(std::move(*layout), path);
    std::filesystem::path trains_path =
        path.parent_path() / (layout_name_from_path(path) + ".cv-trains.json");
    std::error_code ec;
    if (std::filesystem::exists(trains_path, ec)) {
        auto trains = load_trains_file(trains_path);
        if (trains.ok())
            s->set_trains(std::move(*trains), trains_path);
        else if (trains_error)
            // Without a trains path the file is never written over.
            *trains_error = fmt::format("{}: {}", trains_path.string(), trains.error());
    }
    return std::unique_ptr<FileSession>(std::move(s));
}

std::unique_ptr<FileSession> new_file_session(Layout layout, const std::filesystem::path &path) {
    return std::make_unique<LayoutFileSession>(std::move(layout), path);
}

} // namespace cv::mcp
