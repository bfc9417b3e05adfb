// The combination records, as `place_combination` carries them and the
// combination files hold them.
#include "cv/edit/combination.hpp"

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv::json {

// A piece must give its part, position and heading; z alone may be left out.
template <> struct Record<edit::ComboPiece> {
    using S = edit::ComboPiece;
    static constexpr std::string_view name = "ComboPiece";
    static constexpr std::tuple fields{
        req("system", &S::system),
        req("part_no", &S::part_no),
        req("x", &S::x),
        req("y", &S::y),
        req("heading", &S::heading),
        opt("z", &S::z),
    };
};

// The two heights are optional one by one, so a flex that gives z_start without z_end still fits
// this description. The shape has to be there even for a plain run from start to end.
template <> struct Record<edit::ComboFlex> {
    using S = edit::ComboFlex;
    static constexpr std::string_view name = "ComboFlex";
    static constexpr std::tuple fields{
        req("start", &S::start),
        req("end", &S::end),
        opt("z_start", &S::z_start),
        opt("z_end", &S::z_end),
        req("shape", &S::shape),
    };
};

// Nothing but offset_mm is required, so {"offset_mm": 5} fits this description. That a gap names a
// sensible mix of piece, leg and flex is not enforced here.
template <> struct Record<edit::ComboGap> {
    using S = edit::ComboGap;
    static constexpr std::string_view name = "ComboGap";
    static constexpr std::tuple fields{
        opt("piece", &S::piece, Omit::Absent),
        opt("leg", &S::leg, Omit::Absent),
        opt("flex", &S::flex, Omit::Absent),
        opt("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("rail", &S::rail),
    };
};

// A combination without format_version or pieces is refused, while flex and gaps may be missing
// altogether.
template <> struct Record<edit::Combination> {
    using S = edit::Combination;
    static constexpr std::string_view name = "Combination";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        req("name", &S::name),
        opt("description", &S::description),
        req("pieces", &S::pieces),
        opt("flex", &S::flex),
        opt("gaps", &S::gaps),
    };
    // Neither member has a key in the JSON, so writing a combination and reading it back does not
    // carry them over. Code that loads one has to set them itself.
    static constexpr std::tuple not_written{&S::file, &S::built_in};
};

} // namespace cv::json

// The definitions stand below all four descriptions because a template specialization has to be
// declared before the first use that would instantiate it.
CV_JSON_DEFINE_RECORD(cv::edit::ComboPiece);
CV_JSON_DEFINE_RECORD(cv::edit::ComboFlex);
CV_JSON_DEFINE_RECORD(cv::edit::ComboGap);
CV_JSON_DEFINE_RECORD(cv::edit::Combination);
