#include "util.hpp"

namespace cv::ov::detail {

const json::Value *at_path(const json::Value &v, std::initializer_list<std::string_view> path) {
    const json::Value *at = &v;
    for (std::string_view key : path) {
        at = at->find(key);
        if (!at)
            return nullptr;
    }
    return at;
}

} // namespace cv::ov::detail
