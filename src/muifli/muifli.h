// The MUIFLI converter.
#pragma once

#include "core/converter.h"

namespace kolvane {

void convert_muifli(Converter& c, WorkerPool& workers);

}  // namespace kolvane
