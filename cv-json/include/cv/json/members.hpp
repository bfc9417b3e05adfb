#pragma once
// The number of members of an aggregate, found at compile time by trying to
// brace-initialise it with ever more values that convert to anything. A base
// class counts as one member.
//
// Used to check that a record description names every member: adding a
// member to a record and forgetting its field would otherwise drop the value
// from every saved file without a test noticing.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace cv::json::detail {

// Converts to an lvalue of any type, so that each member is initialised by
// copy from it; a conversion to a reference keeps members whose own
// constructors take anything (std::optional's) from making the brace
// initialisation ambiguous.
struct AnyMember {
    template <class U>
    operator U &() const &&;
};

template <class T, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
    return requires { T{((void)I, AnyMember{})...}; };
}

template <class T, std::size_t N = 0>
constexpr std::size_t aggregate_member_count() {
    static_assert(std::is_aggregate_v<T>, "a described record is an aggregate");
    if constexpr (N > 256 || !initialisable_with<T>(std::make_index_sequence<N + 1>{}))
        return N;
    else
        return aggregate_member_count<T, N + 1>();
}

} // namespace cv::json::detail
