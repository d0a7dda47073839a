// The run of one conversion of a picture file: what the command line does.
// The web page's converter runs the same steps, but takes its picture as
// pixels that the browser decoded instead of reading a file.
#include "core/converter.h"
#include "io/picture_files.h"

namespace kolvane {

void run_conversion(Converter& c, WorkerPool& workers) {
    const TimeStamp start = begin_conversion(c, workers);
    if (c.settings.input_type == input_bmp)
        read_picture_file(c, c.names.input_name);
    else
        import_c64_picture(c, c.names.input_name);
    convert_source_picture(c, workers, start);
}

}  // namespace kolvane
