// Records that travel only in edit commands: the turntable of
// `place_turntable`, the piece solver's limits, how `connect` closes its gap
// and the points of `set_profile`.
#include "cv/edit/command.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

// The description has no tag, unlike the two ways to connect below. The turntable must say where
// its centre is, but its heading, height, tracks and layer may be missing.
template <> struct Record<edit::Place> {
    using S = edit::Place;
    static constexpr std::string_view name = "Place";
    static constexpr std::tuple fields{
        opt("id", &S::id),
        req("system", &S::system),
        req("part_no", &S::part_no),
        req("centre", &S::centre),
        opt("heading", &S::heading),
        opt("z", &S::z),
        opt("tracks", &S::tracks, Omit::Absent),
        opt("layer", &S::layer),
    };
};

// All five limits may be left out, so an empty object is a complete set of options and the solver
// then runs on the defaults.
template <> struct Record<edit::SolveOptions> {
    using S = edit::SolveOptions;
    static constexpr std::string_view name = "SolveOptions";
    static constexpr std::tuple fields{
        opt("max_pieces", &S::max_pieces),
        opt("allow_s", &S::allow_s),
        opt("turnouts", &S::turnouts),
        opt("only", &S::only),
        opt("budget", &S::budget),
    };
};

// With no required field, {"with": "flex"} is a whole answer to how the gap is closed.
template <> struct Record<edit::ConnectFlex> {
    using S = edit::ConnectFlex;
    // The tag is the value that stands under the union's tag_key `with`. The name differs from the
    // C++ type and is no substitute for the tag.
    static constexpr std::string_view name = "Flex", tag = "flex";
    static constexpr std::tuple fields{
        opt("radius_mm", &S::radius_mm, Omit::Absent),
        opt("easement", &S::easement, Omit::Absent),
        opt("part_no", &S::part_no),
        opt("max_len_mm", &S::max_len_mm, Omit::Absent),
    };
};

// Unlike the flex way, this one cannot do without a field: the system whose pieces may be used has
// to be named.
template <> struct Record<edit::ConnectPieces> {
    using S = edit::ConnectPieces;
    static constexpr std::string_view name = "Pieces", tag = "pieces";
    static constexpr std::tuple fields{
        req("system", &S::system),
        opt("index", &S::index),
        opt("options", &S::options),
    };
};

// The value under `with` chooses the alternative, "flex" or "pieces", and the remaining keys are
// then read by that alternative's record.
template <> struct Union<edit::ConnectHow> {
    static constexpr std::string_view name = "ConnectHow", tag_key = "with";
};

// flat gives `at` no key of its own, so its fields stand beside z in the same object. A field of
// `at` that was also called z would collide with the point's own.
template <> struct Record<edit::ProfilePoint> {
    using S = edit::ProfilePoint;
    static constexpr std::string_view name = "ProfilePoint";
    static constexpr std::tuple fields{
        flat(&S::at),
        opt("z", &S::z, Omit::Absent),
    };
};

} // namespace cv::json

// Kept in this source so that a change to one of these descriptions recompiles one file.
CV_JSON_DEFINE_RECORD(cv::edit::Place);
CV_JSON_DEFINE_RECORD(cv::edit::SolveOptions);
CV_JSON_DEFINE_RECORD(cv::edit::ConnectFlex);
CV_JSON_DEFINE_RECORD(cv::edit::ConnectPieces);
CV_JSON_DEFINE_CODEC(cv::edit::ConnectHow);
CV_JSON_DEFINE_CODEC(cv::edit::ProfilePoint);
