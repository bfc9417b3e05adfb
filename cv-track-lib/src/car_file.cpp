#include "cv/tracklib/car_file.hpp"

namespace cv::tracklib {

namespace {
template <class T, class Key>
const T *first_with(const std::vector<T> &list, Key key, std::string_view wanted) {
    for (const T &e : list)
        if (key(e) == wanted)
            return &e;
    return nullptr;
}
} // namespace

const SequenceDef *CarProfile::sequence_by_code(std::string_view code) const {
    return first_with(sequences, [](const SequenceDef &s) -> const std::string & { return s.code.text(); }, code);
}

const IrCommandDef *CarProfile::command_by_id(std::string_view id) const {
    return first_with(ir_commands, [](const IrCommandDef &c) -> const std::string & { return c.id; }, id);
}

const FunctionDef *CarProfile::function_by_id(std::string_view id) const {
    return first_with(functions, [](const FunctionDef &f) -> const std::string & { return f.id; }, id);
}

cv::CarProfile CarProfile::for_layout() const {
    cv::CarProfile out;
    out.id = id;
    out.sequences = sequences;
    for (const FunctionDef &f : functions)
        out.functions.push_back({f.id});
    for (const IrCommandDef &c : ir_commands)
        out.ir_commands.push_back({c.id});
    return out;
}

Result<CarFile> CarFile::from_json(std::string_view text) { return json::from_library_text<CarFile>(text); }

} // namespace cv::tracklib
