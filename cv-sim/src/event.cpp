/*
 * Sorts simulation events into faults and ordinary ones, by value or by kind name, and renders an
 * event or its kind as JSON text. The lookup by name puts a default event of each kind through the
 * same test as a real one, so the list of fault types stands in one place.
 */
#include "cv/sim/event.hpp"

#include <type_traits>
#include <utility>

#include "cv/sim/codecs.hpp"

namespace cv::sim {

namespace {

template <class K, class... Of>
constexpr bool is_one_of = (std::is_same_v<K, Of> || ...);

} // namespace

bool is_fault(const SimEvent &e) {
    return std::visit(
        [](const auto &k) {
            using K = std::remove_cvref_t<decltype(k)>;
            // A kind not listed here counts as no fault, so a new fault type has to be added.
            return is_one_of<K, event::Collision, event::RunThrough, event::Overrun,
                             event::TwoTrainsInBlock, event::UndetectedInBlock,
                             event::TurnoutMovedUnderTrain, event::Short,
                             event::TableMovedUnderTrain, event::CarLostGuide>;
        },
        e.kind);
}

bool is_fault_kind(std::string_view kind) {
    // Each kind's default event stands for the kind.
    return []<std::size_t... I>(std::string_view name, std::index_sequence<I...>) {
        // An unknown name matches no alternative and gives false.
        return ((kind_name(EventKind{std::in_place_index<I>}) == name &&
                 is_fault(SimEvent{0, EventKind{std::in_place_index<I>}})) ||
                ...);
    }(kind, std::make_index_sequence<std::variant_size_v<EventKind>>{});
}

std::string event_line(const SimEvent &e) {
    return json::to_text(e, false);
}

std::string event_kind_text(const EventKind &k) {
    return json::to_text(k, false);
}

} // namespace cv::sim
