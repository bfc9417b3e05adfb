#pragma once
// What the model reader program writes to its standard output and
// `load_model` reads back: a mesh with its unit, or the reader's error,
// in a versioned binary form. Little-endian numbers; the form begins with
// "CVMR" and its version, so that a reader of another build is told apart
// from a broken answer.
//
//   "CVMR" u32 version (1) u8 kind
//   kind 0, a mesh:  f64 mm per unit, u64 points, u64 triangles,
//                    then x y z (f64) per point and a b c (u32) per triangle
//   kind 1, failed:  u64 bytes, then the error text (UTF-8)
//   kind 2, out of memory: nothing more

#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/mesh/formats.hpp"

namespace cv::mesh::formats::detail {

inline constexpr std::uint32_t kAnswerVersion = 1;

// The reader's exit status, without an answer, when the file cannot be
// opened (sysexits' EX_NOINPUT); its message goes to standard error.
inline constexpr int kExitCannotOpen = 66;

// The answer of a read, `read` as it ended.
std::string encode_answer(const Result<MeshInUnits> &read);
// The answer that memory ran out.
std::string encode_out_of_memory();

// A decoded answer: the read's own result, or none when memory ran out.
struct Answer {
    bool out_of_memory = false;
    Result<MeshInUnits> read = fail("");
};
// Fails with what is wrong with the bytes (a broken answer); a mesh whose
// counts pass `kMaxElements` or whose corners name missing points is broken.
[[nodiscard]] Result<Answer> decode_answer(std::string_view bytes);

// The most points, and the most triangles, an answer may hold: the bound
// of every reader's mesh.
inline constexpr std::uint64_t kMaxElements = 10'000'000;

} // namespace cv::mesh::formats::detail
