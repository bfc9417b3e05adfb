#pragma once
// Orvinta as the editor's simulator server sees it: a controller on a
// loopback socket that says Hello, sends registries and answers the bus
// requests of a send (each created item gets the uuid "<request id>-<i>").

#include <string>

#include "cv/json/parse.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {

class OvPeer {
  public:
    explicit OvPeer(std::uint16_t port) : socket_(port) {
        socket_.send(R"({"type":"Hello","client":"orvinta","version":1,"role":"controller"})");
    }
    bool ok() const { return socket_.ok(); }
    void registry(const std::string &kind, const std::string &items) {
        socket_.send(R"({"type":"Registry","kind":")" + kind + R"(","items":)" + items + "}");
    }
    // Answers the bus requests that have come, without waiting; their number.
    std::size_t answer_all() {
        std::size_t n = 0;
        while (auto line = socket_.poll_line()) {
            auto v = json::parse(*line);
            const json::Value *type = v.ok() ? v->find("type") : nullptr;
            if (!type || !type->is_string() || type->as_string() != "BusRequest")
                continue;
            answer(std::string(v->find("topic")->as_string()), *v->find("payload"));
            ++n;
        }
        return n;
    }

  private:
    void answer(const std::string &topic, const json::Value &payload) {
        const json::Value *id = payload.find("request_id");
        const std::string rid = id && id->is_string() ? std::string(id->as_string()) : std::string();
        const json::Value *items = payload.find("items");
        if (const json::Value *action = payload.find("action"); action && action->is_object())
            if (const json::Value *add = action->find("AddMany"))
                items = add->find("items");
        std::string results;
        const std::size_t count = items && items->is_array() ? items->as_array().size() : 0;
        for (std::size_t i = 0; i < count; ++i)
            results += (i ? "," : "") + std::string(R"({"Ok":{"uuid":")") + rid + "-" + std::to_string(i) + R"("}})";
        socket_.send(R"({"type":"BusResponse","topic":")" + topic + R"(","payload":{"request_id":")" + rid +
                     R"(","result":{"Ok":{"results":[)" + results + "]}}}}");
    }

    LineClient socket_;
};

// Orvinta's interface for the simulator, which every send needs.
inline constexpr const char *kCentral = R"([{"uuid":"C","system":"corvane","name":"Corvane"}])";

} // namespace cv::gui::test
