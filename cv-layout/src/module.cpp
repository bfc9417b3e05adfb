/*
 * Defines Module's copy, move, destruction and equality as the defaults, so equality compares base
 * by base, member by member.
 */
#include "cv/layout/module.hpp"

namespace cv {

Module::Module(const Module &) = default;
Module::Module(Module &&) noexcept = default;
Module &Module::operator=(const Module &) = default;
Module &Module::operator=(Module &&) noexcept = default;
Module::~Module() = default;
bool Module::operator==(const Module &) const = default;

} // namespace cv
