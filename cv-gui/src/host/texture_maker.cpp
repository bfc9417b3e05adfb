/*
 * A worker thread makes one texture at a time and hands it over through fields guarded by the
 * mutex. `start` files a size and wakes the thread, `run` makes the texture and stores its name,
 * and `take` gives it out and lets the next `start` through.
 */
#include "host/texture_maker.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>

#include "host/gl_textures.hpp"

namespace cv::gui {

// The thread starts once every member it reads is made.
TextureMaker::TextureMaker(GLFWwindow *shared) : shared_(shared) {
    thread_ = std::thread([this] { run(); });
}

TextureMaker::~TextureMaker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (made_ && *made_) {
        const GLuint t = *made_;
        glDeleteTextures(1, &t);
    }
    glfwDestroyWindow(shared_);
}

bool TextureMaker::start(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        if (busy_)
            return false;
        busy_ = true;
        asked_ = std::pair{width, height};
    }
    wake_.notify_one();
    return true;
}

std::optional<unsigned> TextureMaker::take() {
    std::lock_guard lock(mutex_);
    const std::optional<unsigned> made = std::exchange(made_, std::nullopt);
    // A made 0 also holds a value, so a texture that could not be made ends the busy state too.
    if (made)
        busy_ = false;
    return made;
}

void TextureMaker::run() {
    glfwMakeContextCurrent(shared_);
    for (;;) {
        std::pair<int, int> size;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || asked_; });
            if (stop_)
                break;
            size = *std::exchange(asked_, std::nullopt);
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        if (texture)
            allocate_target(texture, size.first, size.second, GL_LINEAR);
        // Whole before the window's context binds it.
        glFinish();
        std::lock_guard lock(mutex_);
        made_ = texture;
    }
    // GLFW requires that the context be current on no other thread when the destructor, after the
    // join, destroys its window.
    glfwMakeContextCurrent(nullptr);
}

} // namespace cv::gui
