#include "host/gl_textures.hpp"

#include <cstdint>

#include <GLFW/glfw3.h>

namespace cv::gui {

GlTextures::~GlTextures() {
    for (auto &[key, id] : ids_)
        glDeleteTextures(1, &id);
}

std::optional<ImTextureID> GlTextures::get(std::string_view key, const ui::TextureImage &image) {
    auto it = ids_.find(key);
    if (it == ids_.end()) {
        if (image.width <= 0 || image.height <= 0 ||
            image.rgba.size() <
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
            return std::nullopt;
        GLuint id = 0;
        glGenTextures(1, &id);
        if (id == 0)
            return std::nullopt;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.rgba.data());
        it = ids_.emplace(std::string(key), id).first;
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second));
}

void GlTextures::drop(std::string_view key) {
    auto it = ids_.find(key);
    if (it == ids_.end())
        return;
    glDeleteTextures(1, &it->second);
    ids_.erase(it);
}

} // namespace cv::gui
