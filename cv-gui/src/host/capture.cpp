#include "host/capture.hpp"

#include <pthread.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include "app/core/heap.hpp"
#include "cv/base/atomic_file.hpp"

namespace cv::gui {

namespace {

std::optional<Path> env_path(const char *name) {
    const char *v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    return Path(v);
}

void append_bytes(void *ctx, void *data, int size) {
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(data),
                                            static_cast<std::size_t>(size));
}

} // namespace

FrameCapture FrameCapture::from_env() {
    FrameCapture c;
    c.probe_file_ = env_path("CV_GUI_PROBE");
    c.picture_file_ = env_path("CV_GUI_CAPTURE");
    const char *heap = std::getenv("CV_GUI_PROBE_HEAP");
    c.heap_ = heap && std::string_view(heap) == "1";
    const char *texts = std::getenv("CV_GUI_PROBE_TEXTS");
    c.probe_.plan_texts = texts && std::string_view(texts) == "1";
    return c;
}

void FrameCapture::after_render(int w, int h, bool drawn) {
    if (!active())
        return;
    frames_ += 1;
    drawn_ += drawn ? 1 : 0;
    if (picture_file_) {
        // The probe without the frame's number tells whether the picture
        // changed; without pictures it is not written out twice.
        std::string text = probe_.to_json();
        if (text != last_ && w > 0 && h > 0) {
            std::vector<unsigned char> pixels(static_cast<std::size_t>(w) *
                                              static_cast<std::size_t>(h) * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            std::string png;
            // GL's rows run bottom up: written from the last row with a negative stride.
            stbi_write_png_to_func(append_bytes, &png, w, h, 3,
                                   pixels.data() + static_cast<std::size_t>(h - 1) * w * 3, -w * 3);
            if (auto st = replace_file(*picture_file_, png); !st.ok())
                spdlog::warn("cannot write the frame picture: {}", st.error());
        }
        last_ = std::move(text);
    }
    // Both are read live and made anew next frame: replaced whole, never
    // flushed to the disk (two fsyncs a frame on ext4).
    if (probe_file_) {
        ui::ProbeEntry frame;
        frame.key = "frame";
        frame.value = std::to_string(frames_);
        probe_.log(std::move(frame));
        ui::ProbeEntry shown;
        shown.key = "drawn";
        shown.value = std::to_string(drawn_);
        probe_.log(std::move(shown));
        // For the benchmarks of memory a frame or an edit holds: bytes in
        // use, free in the arenas, of the first mapped on their own.
        if (const auto heap = heap_ ? heap_figures() : std::nullopt) {
            ui::ProbeEntry e;
            e.key = "heap";
            e.value = std::to_string(heap->in_use) + " " + std::to_string(heap->free) + " " +
                      std::to_string(heap->mapped);
            probe_.log(std::move(e));
        }
        if (!probe_writer_)
            probe_writer_ = std::make_unique<Writer>(*probe_file_);
        probe_writer_->hand(probe_.to_json());
    }
}

FrameCapture::Writer::Writer(Path file) : file_(std::move(file)), thread_([this] { run(); }) {}

FrameCapture::Writer::~Writer() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FrameCapture::Writer::hand(std::string text) {
    {
        const std::lock_guard lock(mutex_);
        waiting_ = std::move(text);
    }
    wake_.notify_one();
}

void FrameCapture::Writer::run() {
    pthread_setname_np(pthread_self(), "cv-probe");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (!waiting_)
            return;
        const std::string text = std::move(*std::exchange(waiting_, std::nullopt));
        lock.unlock();
        if (auto st = replace_file(file_, text); !st.ok())
            spdlog::warn("cannot write the probe: {}", st.error());
        lock.lock();
    }
}

} // namespace cv::gui
