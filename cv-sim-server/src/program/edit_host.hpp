#pragma once
// The plan `serve --edit` lets editor clients change: the edit library's
// session behind the server's session interface.

#include <filesystem>
#include <optional>

#include "cv/edit/session.hpp"
#include "cv/server/host.hpp"

namespace cv::program {

class HeadlessSession final : public server::EditSession {
public:
    // `trains` are those the simulator runs; without `trains_path` (the
    // demo trains) changed vehicles are not saved.
    HeadlessSession(Layout layout, std::optional<std::filesystem::path> layout_path, TrainsFile trains,
                    std::optional<std::filesystem::path> trains_path);

    const Layout &layout() const override { return session_.layout(); }
    const TrainsFile &trains() const override { return session_.trains(); }
    std::optional<std::string> folder() const override;
    // Edit commands are decoded by a part this build does not have yet.
    [[nodiscard]] Result<json::Value> apply(const json::Value &command) override;
    [[nodiscard]] Result<json::Value> history(std::string_view action) override;
    [[nodiscard]] Result<json::Value> set_vehicles(const json::Value &command) override;
    json::Value run_query(std::string_view what, const json::Value &args) override;

    const edit::EditSession &session() const { return session_; }

private:
    edit::EditSession session_;
    bool trains_have_file_ = false;
};

} // namespace cv::program
