#include "cv/i18n/numbers.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "cv/i18n/language.hpp"

namespace cv::i18n {
namespace {

TEST(FmtDecimal, ExactValueRoundedTiesToEven) {
    set_language(Language::En);
    struct Case {
        double value;
        std::size_t decimals;
        const char *text;
    };
    const Case cases[] = {
        {1234.5, 1, "1234.5"}, // no grouping
        {3, 0, "3"},
        {0.5, 2, "0.50"},
        {0.5, 0, "0"}, // an exact tie goes to the even digit
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {0.05, 1, "0.1"},   // 0.05 is slightly above a twentieth
        {2.675, 2, "2.67"}, // and 2.675 slightly below
        {-0.04, 1, "-0.0"}, // the sign stays
        {-0.0, 0, "-0"},
        {1e21, 0, "1000000000000000000000"},
        {0.1, 20, "0.10000000000000000555"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt_decimal(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    // Longer than a short number's room: every digit is still written.
    const std::string big = fmt_decimal(-1e70, 1);
    EXPECT_EQ(big.size(), 74u);
    EXPECT_EQ(big.substr(0, 3), "-10");
    EXPECT_EQ(big.substr(big.size() - 2), ".0");
    // Far past the exact expansion only zeros follow.
    std::string many = fmt_decimal(0.5, 2000);
    EXPECT_EQ(many.size(), 2002u);
    EXPECT_EQ(many.find_first_not_of('0', 3), std::string::npos);
}

TEST(FmtDecimal, GermanUsesCommaWithoutGrouping) {
    set_language(Language::De);
    EXPECT_EQ(fmt_decimal(1234.5, 1), "1234,5");
    EXPECT_EQ(fmt_decimal(3, 0), "3");
    EXPECT_EQ(localize_decimal("1.25 / 3.5"), "1,25 / 3,5");
    set_language(Language::En);
    EXPECT_EQ(fmt_decimal(1234.5, 1), "1234.5");
    EXPECT_EQ(localize_decimal("1.25 / 3.5"), "1.25 / 3.5");
}

enum class Fn { Length, Number, Expr };

struct TypedCase {
    Fn fn;
    const char *text;
    std::optional<double> result;
};

TEST(TypedInput, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    const TypedCase cases[] = {
        {Fn::Length, "1,5 m", 1500},
        {Fn::Length, "12MM", 12},
        {Fn::Length, "2cm", 20},
        {Fn::Length, "45°", 45},
        {Fn::Length, "3,5 %", 3.5},
        {Fn::Length, "1200x600", std::nullopt}, // x is no operator
        {Fn::Length, "m", std::nullopt},
        {Fn::Length, "", std::nullopt},
        {Fn::Length, "1E-3m", 1},          // lower-cased before the sign rule
        {Fn::Length, "10+5cm", 150},       // the unit applies to the whole expression
        {Fn::Length, "2km", std::nullopt}, // "m" after "2k"
        {Fn::Length, "\u00A0 600/2 mm\u3000", 300},
        {Fn::Number, "12 mm", 12},
        {Fn::Number, "3,5 %", 3.5},
        {Fn::Number, "abc", std::nullopt},
        {Fn::Number, "mm 12", std::nullopt}, // a unit before the number is not dropped
        {Fn::Number, "1e3", 1000},
        {Fn::Number, "1E-3", std::nullopt}, // the '-' after 'E' starts a term; "1E" does not read
        {Fn::Number, "5.", 5},
        {Fn::Number, ",5", 0.5},
        {Fn::Expr, "1200+35", 1235},
        {Fn::Expr, "600/2", 300},
        {Fn::Expr, "10-2-3", 5},
        {Fn::Expr, "2*-3", -6},
        {Fn::Expr, "1e-3", 0.001},
        {Fn::Expr, "-5+2", -3},
        {Fn::Expr, "5--3", 8},
        {Fn::Expr, "8/2/2", 2},
        {Fn::Expr, "1+2*3-4/2", 5},
        {Fn::Expr, "2 * 3", 6},
        {Fn::Expr, "5*", std::nullopt}, // an empty factor
        {Fn::Expr, "5/0", inf},
        {Fn::Expr, "-inf+1", -inf},
        {Fn::Expr, "Infinity", inf},
        {Fn::Expr, "1e400", inf},
        {Fn::Expr, "-1e-400", 0.0}, // the sum starts from +0
        {Fn::Expr, "", std::nullopt},
        {Fn::Expr, " ", std::nullopt},
        {Fn::Expr, ".", std::nullopt},
        {Fn::Expr, "1 000", std::nullopt}, // no grouping, no space inside a number
        {Fn::Expr, "1,5", std::nullopt},   // the calculator itself takes no comma
        {Fn::Expr, "0x10", std::nullopt},
        {Fn::Expr, "nan(1)", std::nullopt},
        {Fn::Expr, "1e", std::nullopt},
        {Fn::Expr, "+5", 5},
        {Fn::Expr, "++5", std::nullopt}, // one factor "++5": two signs do not read
    };
    for (const TypedCase &c : cases) {
        std::optional<double> got = c.fn == Fn::Length   ? parse_length(c.text)
                                    : c.fn == Fn::Number ? parse_number(c.text)
                                                         : eval_expr(c.text);
        ASSERT_EQ(got.has_value(), c.result.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_EQ(*got, *c.result) << "'" << c.text << "'";
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.result)) << "'" << c.text << "'";
        }
    }
    EXPECT_TRUE(std::isnan(*eval_expr("0/0")));
    EXPECT_TRUE(std::isnan(*eval_expr("NaN")));
}

} // namespace
} // namespace cv::i18n
