#include "program/recipe_command.hpp"

namespace cv::program {

Status run_recipe(const cmd::Recipe &) {
    return fail("recipe is not in this build yet (it needs the editing operations)");
}

} // namespace cv::program
