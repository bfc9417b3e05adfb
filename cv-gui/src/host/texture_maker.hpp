#pragma once
// Empty picture textures made on a thread of their own, in a context that
// shares the window's objects: llvmpipe allocates and clears a picture of
// three canvases by three in 10-25 ms, which on the window's thread was a
// frame that a client's answer or the user's next step waited for.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

struct GLFWwindow;

namespace cv::gui {

class TextureMaker {
  public:
    // Owns `shared`, a hidden window whose context shares the window's
    // objects, made on the main thread as GLFW's windows must be; its
    // context is current on the maker's thread alone.
    explicit TextureMaker(GLFWwindow *shared);
    // Joins the thread; a texture made and not taken is deleted in the
    // context current on the calling thread, which must share the objects.
    ~TextureMaker();
    TextureMaker(const TextureMaker &) = delete;
    TextureMaker &operator=(const TextureMaker &) = delete;

    // Starts making a texture of `width` × `height` as `allocate_target`
    // makes one (linear, clamped); false while another is made or not taken.
    bool start(int width, int height);
    // The texture made, finished in the renderer, once (0 when none could
    // be made); none before.
    std::optional<unsigned> take();

  private:
    void run();

    GLFWwindow *shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<int, int>> asked_;
    std::optional<unsigned> made_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

} // namespace cv::gui
