#pragma once
// The editor clients' answers that wait for the checks and the clients'
// simulator of their plan, sent between the frame's long steps as soon as
// both are in, rather than at the end of a frame that draws something else.

namespace cv::gui {
class App;
}

namespace cv::gui::remote {

// The waiting answers that can go, sent now. When the first waits only for
// the clients to be told of its plan and that plan's simulator is built,
// the clients are told of it here; the frame puts it in place before it
// reads a client's next message (`App::logic`), so a client that asks after
// its answer is answered from the plan with its edit. Nothing while run
// mode's ticks hold the server.
void send_ready_answers(App &ed);

} // namespace cv::gui::remote
