#pragma once
// The real edit session and plan queries behind the server's interfaces:
// `cv-sim serve --edit` hands its editor clients' edits, history actions
// and queries to an `edit::EditSession`, and answers plan queries without a
// session with the same queries and the program's checks.

#include <memory>
#include <optional>
#include <string>

#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "cv/server/host.hpp"

namespace cv::server {

class SessionHost : public EditHost {
public:
    explicit SessionHost(edit::EditSession session) : session_(std::move(session)) {}

    const Layout &layout() const override { return session_.layout(); }
    const TrainsFile &trains() const override { return session_.trains(); }
    std::optional<std::string> folder() const override;
    // Routed by the decoded command: an edit command to the session's
    // apply, a change of vehicles to its trains file.
    [[nodiscard]] Result<Applied> apply(const json::Value &command) override;
    [[nodiscard]] Result<json::Value> history(std::string_view action) override;
    json::Value run_query(std::string_view what, const json::Value &args) override {
        return session_.run_query(what, args);
    }

    edit::EditSession &session() { return session_; }
    const edit::EditSession &session() const { return session_; }

private:
    edit::EditSession session_;
};

// Plan queries over the simulator's own layout when no session is open,
// with the parts of `lib` (which outlives the services), and the kits'
// models.
class EditServices : public Services {
public:
    explicit EditServices(const tracklib::Library &lib)
        : lib_(&lib), extensions_(edit::Extensions::make()) {}
    json::Value plan_query(std::string_view what, const json::Value &args, const Layout &layout,
                           const TrainsFile &trains) const override;
    // A grey prism of that size (mm).
    [[nodiscard]] Result<std::string> placeholder_glb(double length, double width, double height,
                                                      bool round) const override;
    // The kit's model file as the catalogue reads it, with its animated
    // nodes and lamps.
    std::optional<KitModel> kit_model(std::string_view maker, std::string_view part_no,
                                      std::uint64_t max_glb_bytes) const override;

private:
    const tracklib::Library *lib_;
    edit::Extensions extensions_;
};

} // namespace cv::server
