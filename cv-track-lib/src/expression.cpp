/*
 * Computes an arithmetic expression while parsing it, without building a tree. run calls
 * expression for sums, which calls product, which calls factor for signs, brackets, $values,
 * numbers and functions; this nesting gives the operators their precedence. The methods share the
 * read position pos_ and the nesting count depth_, which are never reset, so a Parser serves for
 * one run. The first error travels back up through the callers and becomes the result.
 */
#include "cv/tracklib/expression.hpp"

#include <charconv>
#include <cmath>

#include "cv/base/utf8.hpp"

namespace cv::tracklib::params {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Recursive descent over the whole text; every message starts with the
// whole expression.
class Parser {
public:
    // Text and values are kept by view and reference, so both must outlive the parser.
    Parser(std::string_view text, const ParamValues &values) : text_(text), values_(values) {}

    Result<double> run() {
        CV_ASSIGN_OR_RETURN(double v, expression());
        // expression stops at the first thing it cannot use, so what is left over is an error: "2
        // 3" gives unexpected "3".
        skip_space();
        if (pos_ < text_.size())
            return error("unexpected " + quote(text_.substr(pos_)));
        return v;
    }

private:
    // The expression comes from a file: a long one, or a long part of it,
    // is quoted only in part.
    static std::string quote(std::string_view t) {
        if (t.size() <= kMaxQuotedExpression)
            return std::string(t);
        // The cut falls at the start of a character, so a multi-byte one is not split in the
        // message.
        return std::string(t.substr(0, utf8::char_start(t, kMaxQuotedExpression))) + "…";
    }
    Error error(std::string what) const { return Error{quote(text_) + ": " + what}; }

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_]))
            ++pos_;
    }
    // The next character after white space, or 0 at the end.
    char peek() {
        // Skipping here leaves pos_ on the character returned, so that a caller consumes it with a
        // plain ++pos_.
        skip_space();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    // Folding into v as it goes makes the operators group from the left: 10 - 4 - 3 is 6 - 3 = 3.
    Result<double> expression() {
        CV_ASSIGN_OR_RETURN(double v, product());
        for (char c = peek(); c == '+' || c == '-'; c = peek()) {
            ++pos_;
            CV_ASSIGN_OR_RETURN(double r, product());
            v = c == '+' ? v + r : v - r;
        }
        return v;
    }

    // Dividing by zero is not an error here: 1/0 gives infinity, so a caller has to expect results
    // that are not finite.
    Result<double> product() {
        CV_ASSIGN_OR_RETURN(double v, factor());
        for (char c = peek(); c == '*' || c == '/'; c = peek()) {
            ++pos_;
            CV_ASSIGN_OR_RETURN(double r, factor());
            v = c == '*' ? v * r : v / r;
        }
        return v;
    }

    // Brackets, minus signs and function arguments all recurse through here, so this one count
    // bounds the stack for input such as a long run of "(". An error path may leave depth_ raised,
    // which does not matter because the parse ends there.
    Result<double> factor() {
        if (++depth_ > kMaxExpressionDepth)
            return error("nested deeper than " + std::to_string(kMaxExpressionDepth) + " levels");
        auto v = factor_inner();
        --depth_;
        return v;
    }

    Result<double> factor_inner() {
        // Leading plus signs are consumed in a loop and cost no depth, while each minus recurses:
        // "--2" takes two further levels and gives 2.
        char c = peek();
        while (c == '+') {
            ++pos_;
            c = peek();
        }
        if (c == '-') {
            ++pos_;
            CV_ASSIGN_OR_RETURN(double v, factor());
            return -v;
        }
        if (c == '(') {
            ++pos_;
            CV_ASSIGN_OR_RETURN(double v, expression());
            if (peek() != ')')
                return error(") missing");
            ++pos_;
            return v;
        }
        if (c == '$') {
            ++pos_;
            // take_run skips no white space, so the name must follow the $ directly.
            std::string name(take_run(is_name_char));
            auto it = values_.find(name);
            if (it == values_.end())
                return error("no value " + quote(name));
            return it->second;
        }
        // Exponents are not part of a number: of "1e5" this reads 1, and run then reports the "e5"
        // left over.
        if (is_digit(c) || c == '.')
            return number(take_run([](char ch) { return is_digit(ch) || ch == '.'; }));
        if (is_letter(c))
            return function(take_run(is_name_char));
        return error("a number or $value expected");
    }

    template <class Pred>
    std::string_view take_run(Pred pred) {
        std::size_t start = pos_;
        while (pos_ < text_.size() && pred(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // The run holds nothing but digits and points, so counting them is enough to refuse "." and
    // "1.2.3".
    Result<double> number(std::string_view run) {
        std::size_t dots = 0, digits = 0;
        for (char ch : run)
            (ch == '.' ? dots : digits) += 1;
        if (digits == 0 || dots > 1)
            return error("bad number " + quote(run));
        // "5." and ".5" in the form every float reader takes.
        std::string s(run);
        if (s.front() == '.')
            s.insert(s.begin(), '0');
        if (s.back() == '.')
            s.push_back('0');
        double v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc::result_out_of_range) {
            // Without an exponent only a long run of whole digits overflows;
            // a run of leading zeros after the point underflows to 0.
            std::size_t point = s.find('.');
            // Without a point, find gives npos and the whole run counts as whole digits.
            std::string_view whole = std::string_view(s).substr(0, point);
            return whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
        }
        return v;
    }

    // The argument is evaluated before the name is checked, so an error inside the brackets is
    // reported ahead of an unknown function. Angles are in degrees: sin(30) is 0.5.
    Result<double> function(std::string_view name) {
        if (peek() != '(')
            return error("( after " + quote(name));
        ++pos_;
        CV_ASSIGN_OR_RETURN(double arg, expression());
        if (peek() != ')')
            return error(") missing");
        ++pos_;
        if (name == "sin")
            return std::sin(arg * kDegToRad);
        if (name == "cos")
            return std::cos(arg * kDegToRad);
        if (name == "tan")
            return std::tan(arg * kDegToRad);
        if (name == "sqrt")
            return std::sqrt(arg);
        return error("unknown function " + quote(name));
    }

    std::string_view text_;
    const ParamValues &values_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

Result<double> evaluate(std::string_view expr, const ParamValues &values) { return Parser(expr, values).run(); }

} // namespace cv::tracklib::params
