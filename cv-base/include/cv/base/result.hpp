#pragma once
// The result of an operation that can fail: a value, or an error that says
// in readable English what failed, naming the object and the numbers.
//
//   Result<T>            a T or a cv::Error
//   Result<T, E>         a T or a library's own error type E
//   Status               Result<void>: success or a cv::Error
//
// A cv::Error is a message (the root cause), the context it gathered on its
// way up, innermost first ("reading x.cv-layout.json", then "importing
// a.any"), a kind that gives its message the file loaders' prefix ("i/o: ",
// "json: ") and, for a peer that takes one, a numeric code (JSON-RPC's
// -32601 "method not found", -32700 "parse error") carried beside the text.
//
//   return fail("edge e1: arc radius 0 mm is not a positive length");
//   return fail_kind(ErrorKind::io, std::move(st).error());   // "i/o: ..."
//   return fail_code(-32601, "unknown method " + name);
//   CV_TRY(load(path).context("reading " + path.string()));
//
// `Result::error()` stays the message alone, as every caller compares it;
// `error_report` is the cause chain a program prints:
//
//   Error: importing a.any
//
//   Caused by:
//       0: reading x.cv-layout.json
//       1: json: missing field `id`
//
// (one cause is printed without its number).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/check.hpp"

namespace cv {

// What kind of failure a message reports, where its readers tell kinds apart
// by a prefix of the text.
enum class ErrorKind : std::uint8_t {
    other,
    io,   // a file could not be read or written: "i/o: "
    json, // a text that does not parse or does not read as its records: "json: "
};

struct Error {
    std::string message;
    // What was being done when it failed, innermost first.
    std::vector<std::string> context{};
    // A peer's error code carried beside the message; 0 when there is none.
    int code = 0;

    // Adds what was being done around the failure (outside all earlier context).
    Error &&with_context(std::string what) && {
        context.push_back(std::move(what));
        return std::move(*this);
    }
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

// The one place that knows the kinds' prefixes: "i/o: " and "json: ".
std::string_view error_prefix(ErrorKind kind);

// The message with the prefix of its kind, context and code kept.
inline Error fail_kind(ErrorKind kind, Error e) {
    e.message.insert(0, error_prefix(kind));
    return e;
}
inline Error fail_kind(ErrorKind kind, std::string message) {
    return fail_kind(kind, Error{std::move(message)});
}

// An error that carries a peer's code beside its message.
inline Error fail_code(int code, std::string message) {
    Error e{std::move(message)};
    e.code = code;
    return e;
}

// The error as programs print it: "Error: <outermost>", then, when there is
// context, a blank line, "Caused by:" and each cause below it, indented four
// spaces and numbered "0: ", "1: " ... when there are several, the message
// last. No final line feed.
std::string error_report(const Error &e);

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}
    template <class U>
        requires(std::is_convertible_v<U &&, T> && !std::is_same_v<std::decay_t<U>, T> &&
                 !std::is_same_v<std::decay_t<U>, E>)
    Result(U &&value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & {
        CV_CHECK(ok(), "Result::value on an error: " + describe());
        return std::get<0>(data_);
    }
    const T &value() const & {
        CV_CHECK(ok(), "Result::value on an error: " + describe());
        return std::get<0>(data_);
    }
    T &&value() && {
        CV_CHECK(ok(), "Result::value on an error: " + describe());
        return std::get<0>(std::move(data_));
    }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }

    // For a cv::Error its message; for another error type the error itself.
    decltype(auto) error() const & {
        CV_CHECK(!ok(), "Result::error on a value");
        if constexpr (std::is_same_v<E, Error>)
            return (std::get<1>(data_).message);
        else
            return (std::get<1>(data_));
    }
    decltype(auto) error() && {
        CV_CHECK(!ok(), "Result::error on a value");
        if constexpr (std::is_same_v<E, Error>)
            return std::move(std::get<1>(data_).message);
        else
            return std::move(std::get<1>(data_));
    }
    // The whole error: message, context and code.
    const E &full_error() const {
        CV_CHECK(!ok(), "Result::error on a value");
        return std::get<1>(data_);
    }
    // The error, for passing it up unchanged.
    E take_error() {
        CV_CHECK(!ok(), "Result::error on a value");
        return std::get<1>(std::move(data_));
    }

    // Adds what was being done to an error; a value passes unchanged.
    Result context(std::string what) &&
        requires std::is_same_v<E, Error>
    {
        if (!ok())
            std::get<1>(data_).context.push_back(std::move(what));
        return std::move(*this);
    }

private:
    std::string describe() const {
        if constexpr (std::is_same_v<E, Error>)
            return std::get<1>(data_).message;
        else if constexpr (requires(const E &e) { e.text(); })
            return std::get<1>(data_).text();
        else
            return "an error";
    }

    std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    // Provided, not defaulted: `Status{}` and `return {};` then set the
    // empty optional's flag alone instead of clearing the error's bytes.
    Result() {}
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    decltype(auto) error() const & {
        CV_CHECK(!ok(), "Result::error on success");
        if constexpr (std::is_same_v<E, Error>)
            return (error_->message);
        else
            return (*error_);
    }
    decltype(auto) error() && {
        CV_CHECK(!ok(), "Result::error on success");
        if constexpr (std::is_same_v<E, Error>)
            return std::move(error_->message);
        else
            return std::move(*error_);
    }
    const E &full_error() const {
        CV_CHECK(!ok(), "Result::error on success");
        return *error_;
    }
    E take_error() { return error_ ? std::move(*error_) : E{}; }

    Result context(std::string what) &&
        requires std::is_same_v<E, Error>
    {
        if (error_)
            error_->context.push_back(std::move(what));
        return std::move(*this);
    }

private:
    // Empty on success: a success costs no error to build or destroy.
    std::optional<E> error_;
};

using Status = Result<void>;

} // namespace cv

// Evaluates `expr` (a Result); on error returns its error from the enclosing function.
#define CV_TRY(expr)                                                                               \
    do {                                                                                           \
        auto cv_try_result_ = (expr);                                                              \
        if (!cv_try_result_.ok())                                                                  \
            return cv_try_result_.take_error();                                                    \
    } while (0)

#define CV_CONCAT_INNER_(a, b) a##b
#define CV_CONCAT_(a, b) CV_CONCAT_INNER_(a, b)
// Declares `lhs` from the value of `expr` (a Result), or returns its error.
#define CV_ASSIGN_OR_RETURN(lhs, expr)                                                             \
    auto CV_CONCAT_(cv_res_, __LINE__) = (expr);                                                   \
    if (!CV_CONCAT_(cv_res_, __LINE__).ok())                                                       \
        return CV_CONCAT_(cv_res_, __LINE__).take_error();                                         \
    lhs = std::move(CV_CONCAT_(cv_res_, __LINE__)).value()
