// The NUFLI converter.
#pragma once

#include "core/converter.h"

namespace kolvane {

void convert_nufli(Converter& c);

}  // namespace kolvane
