// IFLI and DRL import: not built yet.
#include "io/picture_files.h"

namespace kolvane {

void import_c64_picture(Converter&, const std::string&) {
    fatal("the input types ifli and drl are not available yet.\n");
}

}  // namespace kolvane
