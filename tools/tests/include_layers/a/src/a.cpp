#include "cv/b/b.hpp"
