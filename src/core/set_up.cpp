// Set-up of a conversion: the colour tables, the initial contents of the
// working buffers, and the names of every file the conversion writes.
#include <libgen.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "core/converter.h"
#include "core/file_names.h"
#include "core/parallel.h"

namespace kolvane {

static std::string posix_part(const std::string& name, bool directory) {
    // basename() and dirname() may modify their argument: each gets a copy.
    std::vector<char> copy(name.begin(), name.end());
    copy.push_back('\0');
    return directory ? dirname(copy.data()) : basename(copy.data());
}

std::string cut_base_name(const std::string& name, bool no_truncate) {
    if (no_truncate) {
        size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }
    size_t end = 0;
    while (end < name.size() && end < 12 && name[end] != '.') ++end;
    return name.substr(0, end);
}

static std::string format_name(const char* format, const std::string& directory,
                               const std::string& base) {
    int length = std::snprintf(nullptr, 0, format, directory.c_str(), base.c_str());
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, directory.c_str(), base.c_str());
    out.pop_back();
    return out;
}

void derive_file_names(Converter& c) {
    // A name given with -o is the source of all names, even an empty one
    // (which then cannot be opened); it is never replaced.
    const bool given = c.output_name_given || !c.output_name.empty();
    const std::string& source = given ? c.output_name : c.input_name;
    c.directory_name = posix_part(source, true);
    c.base_name = cut_base_name(posix_part(source, false), c.settings.no_truncate != 0);

    c.errormap_name = format_name("%s/%s_errormap.bmp", c.directory_name, c.base_name);
    c.flickermap_name = format_name("%s/%s_flickermap.bmp", c.directory_name, c.base_name);
    c.result_name = format_name("%s/%s_result.bmp", c.directory_name, c.base_name);
    if (!given) {
        switch (c.settings.output_type) {
            case bmp: c.output_name = format_name("%s/%s.bmp", c.directory_name, c.base_name); break;
            case nufli: c.output_name = format_name("%s/%-12s.nuf", c.directory_name, c.base_name); break;
            case muifli: c.output_name = format_name("%s/%-12s.mui", c.directory_name, c.base_name); break;
        }
    }
}

std::vector<std::string> output_names(const Converter& c) {
    switch (c.settings.output_type) {
        case bmp: return {c.output_name};
        case nufli: return {c.output_name, c.errormap_name, c.result_name};
        case muifli: return {c.output_name, c.flickermap_name, c.errormap_name, c.result_name};
    }
    return {};
}

void set_up_conversion(Converter& c) {
    start_workers(c.workers, worker_count(c));
    c.settings.mix_count = 81;
    compute_dest_luminance(c);
    std::memset(c.block_colour_count, 0, sizeof c.block_colour_count);
    set_up_mixes(c);

    for (FrameBuffers& f : c.frame_buffers) {
        for (int32_t& v : f.ink) v = -1;
        for (int32_t& v : f.paper) v = -1;
        for (int i = 0; i < 1212; ++i) f.sprite[i] = i < 1200 ? -1 : 0;
    }
    for (auto& frame : c.line_tables)
        for (auto& table : frame)
            for (int i = 0; i < 201; ++i) table[i] = i < 200 ? -1 : 0;

    derive_file_names(c);
}

}  // namespace kolvane
