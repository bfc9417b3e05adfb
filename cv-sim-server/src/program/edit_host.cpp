#include "program/edit_host.hpp"

namespace cv::program {

namespace {

// The edit session takes a trains file only together with its path; trains
// without a file get an empty one, and their save's failure is told as the
// session tells it for a missing trains path.
class TrainsWithoutFile final : public server::SessionHost {
public:
    using SessionHost::SessionHost;
    Result<json::Value> history(std::string_view action) override {
        if (action != "save" || !session().trains_dirty() || !session().path())
            return SessionHost::history(action);
        const bool layout_dirty = session().dirty();
        auto r = SessionHost::history(action);
        if (r.ok() || (layout_dirty && session().dirty()))
            return r;
        return fail("no file for the trains: the vehicle changes are not saved");
    }
};

} // namespace

std::unique_ptr<server::EditHost> headless_session(const tracklib::Library &lib, Layout layout,
                                                   std::optional<std::filesystem::path> layout_path,
                                                   TrainsFile trains,
                                                   std::optional<std::filesystem::path> trains_path) {
    edit::EditSession s(lib, std::move(layout), std::move(layout_path));
    if (!trains_path) {
        s.set_trains(std::move(trains), std::filesystem::path());
        return std::make_unique<TrainsWithoutFile>(std::move(s));
    }
    s.set_trains(std::move(trains), std::move(*trains_path));
    return std::make_unique<server::SessionHost>(std::move(s));
}

} // namespace cv::program
