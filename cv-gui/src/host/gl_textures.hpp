#pragma once
// The painter's textures as OpenGL textures of the window's context.

#include <map>
#include <string>

#include "ui/canvas/painter.hpp"

namespace cv::gui {

class GlTextures final : public ui::Textures {
  public:
    GlTextures() = default;
    ~GlTextures() override;
    GlTextures(const GlTextures &) = delete;
    GlTextures &operator=(const GlTextures &) = delete;

    std::optional<ImTextureID> get(std::string_view key, const ui::TextureImage &image) override;
    void drop(std::string_view key) override;

  private:
    std::map<std::string, unsigned, std::less<>> ids_;
};

} // namespace cv::gui
