#pragma once
// The result of an operation that can fail: a value or a readable English
// message naming the object and the numbers involved.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "cv/base/check.hpp"

namespace cv {

// Wraps an error message so that `Result<std::string>` stays unambiguous.
struct Error {
    std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error.message)) {}
    template <class U>
        requires(std::is_convertible_v<U &&, T> && !std::is_same_v<std::decay_t<U>, T> &&
                 !std::is_same_v<std::decay_t<U>, Error>)
    Result(U &&value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & {
        CV_CHECK(ok(), "Result::value on an error: " + error());
        return std::get<0>(data_);
    }
    const T &value() const & {
        CV_CHECK(ok(), "Result::value on an error: " + error());
        return std::get<0>(data_);
    }
    T &&value() && {
        CV_CHECK(ok(), "Result::value on an error: " + error());
        return std::get<0>(std::move(data_));
    }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }

    const std::string &error() const & {
        CV_CHECK(!ok(), "Result::error on a value");
        return std::get<1>(data_);
    }
    std::string &&error() && {
        CV_CHECK(!ok(), "Result::error on a value");
        return std::get<1>(std::move(data_));
    }
    // The error as an `Error`, for passing it up unchanged.
    Error take_error() { return Error{std::move(*this).error()}; }

private:
    std::variant<T, std::string> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const & {
        CV_CHECK(failed_, "Result::error on success");
        return error_;
    }
    std::string &&error() && {
        CV_CHECK(failed_, "Result::error on success");
        return std::move(error_);
    }
    Error take_error() { return Error{std::move(error_)}; }

private:
    std::string error_;
    bool failed_ = false;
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
