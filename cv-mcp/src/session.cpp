// File mode's session: the edit library's session behind the server's
// session interface, so that a file is edited by the same code as the
// headless server's plan.

#include <system_error>

#include <fmt/format.h>

#include "cv/edit/session.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/edit_host.hpp"
#include "editing.hpp"

namespace cv::mcp {

namespace {

// A session without a trains file keeps vehicle changes in memory: a save
// that wrote the layout succeeds. A failed write of the layout stays a
// failure.
class FileModeSession final : public server::SessionHost {
public:
    using SessionHost::SessionHost;
    Result<json::Value> history(std::string_view action) override {
        auto r = SessionHost::history(action);
        if (r.ok() || action != "save" || session().trains_path() || !session().path() ||
            r.error() != edit::kTrainsNotSaved)
            return r;
        return json::Value(json::make_object({{"saved", session().path()->string()}}));
    }
};

} // namespace

Result<std::unique_ptr<server::EditHost>> open_file_session(const tracklib::Library &lib,
                                                            const std::filesystem::path &path,
                                                            std::optional<std::string> *trains_error) {
    auto s = edit::EditSession::open(lib, path);
    if (!s.ok())
        return s.take_error();
    if (trains_error && !s->trains_path()) {
        const std::filesystem::path trains_path =
            path.parent_path() / fmt::format("{}.cv-trains.json", layout_name_from_path(path));
        std::error_code ec;
        if (std::filesystem::exists(trains_path, ec))
            if (auto t = load_trains_file(trains_path); !t.ok())
                // Without a trains path this file is never written over.
                *trains_error = fmt::format("{}: {}", trains_path.string(), t.error());
    }
    return std::unique_ptr<server::EditHost>(std::make_unique<FileModeSession>(std::move(*s)));
}

std::unique_ptr<server::EditHost> new_file_session(const tracklib::Library &lib, Layout layout,
                                                   const std::filesystem::path &path) {
    return std::make_unique<FileModeSession>(edit::EditSession(lib, std::move(layout), path));
}

} // namespace cv::mcp
