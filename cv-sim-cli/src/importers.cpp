#include "program/importers.hpp"

namespace cv::program {

// None yet: every plan is refused with the loader's "no importer for ...".
const server::Importers &program_importers() {
    static const server::Importers none;
    return none;
}

} // namespace cv::program
