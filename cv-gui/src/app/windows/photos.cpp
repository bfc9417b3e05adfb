/*
 * Makes reference photos from image files and tells the connected clients which one to show.
 * show_photo notes the shown photo's id in the window state and hands the photo to tell_viewers;
 * close_window takes the same way with no photo, so state and clients change together.
 */
#include "app/windows/photos.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "app/windows/windows_state.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::gui::photos {

protocol::PhotoView view_of(const PhotoRef &p) {
    // The id and name are not sent; a viewer gets the path, where to stand, where to look, the
    // field of view and the opacity.
    return protocol::PhotoView{.path = p.path,
                               .camera = {p.camera.x, p.camera.y, p.camera.z},
                               .target = {p.target.x, p.target.y, p.target.z},
                               .fov_deg = p.fov_deg,
                               .opacity = p.opacity};
}

bool is_photo_file(const std::filesystem::path &path) {
    std::array<unsigned char, 8> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(head.data()), head.size());
    // A file that cannot be opened or is shorter than 8 bytes is no error here: gcount tells how
    // many bytes arrived, and each signature is compared only if that many did. Three bytes can
    // pass as JPEG, PNG needs all eight.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    constexpr std::array<unsigned char, 3> kJpeg{0xFF, 0xD8, 0xFF};
    constexpr std::array<unsigned char, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return (got >= kJpeg.size() && std::equal(kJpeg.begin(), kJpeg.end(), head.begin())) ||
           (got >= kPng.size() && std::equal(kPng.begin(), kPng.end(), head.begin()));
}

PhotoRef new_photo(const Layout &layout, const std::filesystem::path &path, Vec2 fallback) {
    Vec2 aim = fallback;
    // A first board without bounds also leaves the fallback. One from (0, 0) to (2000, 600) gives
    // the aim (1000, 300) and the camera (1000, 1800, 400).
    if (!layout.boards.empty())
        if (std::optional<Bounds2> b = layout.boards.front().bounds())
            aim = Vec2{(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2};
    PhotoRef p;
    p.name = path.stem().string();
    p.path = path.string();
    p.target = Vec3{aim.x, aim.y, 0};
    p.camera = Vec3{aim.x, aim.y + 1500, 400};
    p.fov_deg = 40;
    p.opacity = 0.5;
    return p;
}

std::string merge_key(std::string_view id) { return "photo " + std::string(id); }

void tell_viewers(server::SimServer &server, const std::optional<PhotoRef> &photo) {
    if (!photo) {
        // The empty message carries no path, so it needs no filter by role or address.
        server.broadcast(protocol::ServerMsg(protocol::msg::Photo{}));
        return;
    }
    const protocol::ServerMsg msg(protocol::msg::Photo{view_of(*photo)});
    for (const server::ClientSlot &c : server.clients)
        if ((c.role == protocol::Role::Viewer || c.role == protocol::Role::Editor) &&
            c.addr.on_this_computer())
            server.send_to(c.id, msg);
}

void show_photo(WindowsState &windows, server::SimServer *server,
                const std::optional<PhotoRef> &photo) {
    // Noted even without a server, since close_window goes by it to decide whether there is
    // anything to withdraw.
    windows.shown_photo = photo ? std::optional<std::string>(photo->id) : std::nullopt;
    if (server)
        tell_viewers(*server, photo);
}

void close_window(WindowsState &windows, server::SimServer *server) {
    if (windows.shown_photo)
        show_photo(windows, server, std::nullopt);
    windows.photos_open = false;
}

} // namespace cv::gui::photos
