#pragma once
// The importers this build of the program reads plans with. The program
// links one definition; its tests' build links importers of their own.

#include "cv/server/plan_loader.hpp"

namespace cv::program {

const server::Importers &program_importers();

} // namespace cv::program
