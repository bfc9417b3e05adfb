#pragma once
// The CPU share of work that runs beside the frames and that nobody waits
// for. On a club plan with scenery a ground build keeps a core busy for
// seconds after the open and after an edit; on a machine without a core to
// spare it took the CPU from the window's thread and from the GL
// rasterizer's threads, and a client's move waited for its frame behind it.
// The check worker and the watchers' simulator stay at the window's level:
// a client's answer waits for them (at ten levels lower, while other
// programs kept every core busy, a move on the club plan took twice as long).
// The first checks of a plan read off the frame run at this level, until
// someone waits for them (`CheckPace::Behind`).

namespace cv::gui {

// Puts the calling thread behind the window's: on Linux ten nice levels
// lower (at most 19), which the threads it starts inherit. Elsewhere it
// does nothing. A thread cannot take the level back.
void lower_thread_priority();

} // namespace cv::gui
