#include "cv/sim/view.hpp"

namespace cv::sim {

json::Value view::port_states_json(const Turnout &turnout, const TurnoutState &state) {
    json::Array out;
    for (std::size_t k = 0; k < turnout.ports.size() && k < state.port_colours.size(); ++k) {
        const Port &p = turnout.ports[k];
        out.push_back(json::make_object({
            {"address", static_cast<unsigned>(p.address)},
            {"color", state.port_colours[k] == PortColor::green ? "green" : "red"},
            {"interface", p.interface ? json::Value(*p.interface) : json::Value(nullptr)},
        }));
    }
    return out;
}

} // namespace cv::sim
