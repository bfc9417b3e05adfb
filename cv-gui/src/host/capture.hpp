#pragma once
// What a test of the running program reads: the probe of the last frame
// (CV_GUI_PROBE=<file>) and the picture the GPU drew for it
// (CV_GUI_CAPTURE=<file.png>). The picture is written only when the probe
// changed, before the probe, so a probe on disk always has its picture.
// The probe holds the frame's number under "frame": a test sees the frames
// go on while nothing else changes; under "drawn" how many of them were
// drawn and swapped (a frame that draws what the window shows already is
// not): a test sees the window rest; and, with CV_GUI_PROBE_HEAP=1, under
// "heap" glibc's figures of the heap, where that heap is the one in use
// (`heap_figures`). Those are asked for, not always taken: mallinfo2 walks
// every free chunk of every arena, tens of milliseconds a frame on a
// club plan's heap, which would be in every other benchmark's figures.
// So are the texts painted on the plan (CV_GUI_PROBE_TEXTS=1, under
// "plan-text:…"): a plan of loose pieces paints ten thousand gap labels,
// and taking them down every frame was a third of the window thread's
// work in a benchmark that never reads them.
// The probe is written by a thread of its own, the latest one handed over
// at the end of each frame (the frames between two writes are not written):
// replacing a file by a rename on a disk busy with other programs' writes
// took 35-250 ms now and then (1.4 s once), which the benchmarks counted
// as the editor's frames.

#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/core/desktop/platform.hpp"
#include "ui/core/probe.hpp"

namespace cv::gui {

class FrameCapture {
  public:
    // From the environment; inactive when neither variable is set.
    static FrameCapture from_env();
    bool active() const { return probe_file_ || picture_file_; }
    // Whether the frames' pictures are written: each must show its own plan.
    bool pictures() const { return picture_file_.has_value(); }
    ui::Probe *probe() { return active() ? &probe_ : nullptr; }
    // After rendering, before the swap: the framebuffer of `fb_w` × `fb_h`
    // pixels, `drawn` when the frame was drawn into it.
    void after_render(int fb_w, int fb_h, bool drawn);

  private:
    // Writes the last text handed to it into its file, until it goes (the
    // text still waiting written first).
    class Writer {
      public:
        explicit Writer(Path file);
        ~Writer();
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;
        void hand(std::string text);

      private:
        void run();
        Path file_;
        std::mutex mutex_;
        std::condition_variable wake_;
        std::optional<std::string> waiting_;
        bool stop_ = false;
        std::thread thread_;
    };
    std::optional<Path> probe_file_, picture_file_;
    bool heap_ = false;
    ui::Probe probe_;
    std::string last_;
    std::uint64_t frames_ = 0, drawn_ = 0;
    std::unique_ptr<Writer> probe_writer_; // made with the first probe
};

} // namespace cv::gui
