#pragma once
// The listener's accept thread and the network announcement, as the server
// keeps them.

#include <atomic>
#include <memory>
#include <thread>

#include "cv/server/mdns.hpp"
#include "cv/server/peer.hpp"

namespace cv::server {

class AcceptThread {
public:
    AcceptThread(int fd, PeerAddr local) : fd_(fd), local_(local), stop_(std::make_shared<std::atomic<bool>>(false)) {}
    ~AcceptThread();
    AcceptThread(const AcceptThread &) = delete;
    AcceptThread &operator=(const AcceptThread &) = delete;

    int fd() const { return fd_; }
    const PeerAddr &local() const { return local_; }
    const std::shared_ptr<std::atomic<bool>> &stop_flag() const { return stop_; }
    std::thread thread;

    // Sets the flag, wakes the blocked accept (a connection to the
    // listener's own loopback, else shutting the listener down) and waits
    // for the thread.
    void stop();

private:
    int fd_;
    PeerAddr local_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

class Announcement {
public:
    explicit Announcement(std::unique_ptr<MdnsResponder> r) : responder(std::move(r)) {}
    std::unique_ptr<MdnsResponder> responder;
};

} // namespace cv::server
