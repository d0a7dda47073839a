// Set-up of a conversion: the colour tables, the initial contents of the
// working buffers, and the names of every file the conversion writes.
#include <libgen.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "core/converter.h"
#include "core/file_names.h"
#include "core/zeroed_memory.h"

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

void derive_file_names(const Settings& s, FileNames& n) {
    // A name given with -o is the source of all names, even an empty one
    // (which then cannot be opened); it is never replaced.
    const bool given = n.output_name_given || !n.output_name.empty();
    const std::string& source = given ? n.output_name : n.input_name;
    n.directory_name = posix_part(source, true);
    n.base_name = cut_base_name(posix_part(source, false), s.no_truncate);

    n.errormap_name = format_name("%s/%s_errormap.bmp", n.directory_name, n.base_name);
    n.flickermap_name = format_name("%s/%s_flickermap.bmp", n.directory_name, n.base_name);
    n.result_name = format_name("%s/%s_result.bmp", n.directory_name, n.base_name);
    n.program_name = format_name("%s/%s.prg", n.directory_name, n.base_name);
    if (!given) {
        switch (s.output_type) {
            case bmp: n.output_name = format_name("%s/%s.bmp", n.directory_name, n.base_name); break;
            case nufli: n.output_name = format_name("%s/%-12s.nuf", n.directory_name, n.base_name); break;
            case muifli: n.output_name = format_name("%s/%-12s.mui", n.directory_name, n.base_name); break;
        }
    }
}

std::vector<std::string> output_names(const Settings& s, const FileNames& n) {
    std::vector<std::string> names = {n.output_name};
    if (s.write_program) names.push_back(n.program_name);
    if (s.output_type == muifli) names.push_back(n.flickermap_name);
    if (s.output_type != bmp) {
        names.push_back(n.errormap_name);
        names.push_back(n.result_name);
    }
    return names;
}

void set_up_conversion(Converter& c) {
    const OutputType type = c.settings.output_type;
    // NUFLI touches megabytes of the record's tables, MUIFLI and the BMP
    // output a few hundred kilobytes scattered over it: only NUFLI gains
    // from large pages. Only the settings and names are touched so far.
    if (type == nufli) advise_large_pages(&c, sizeof c);
    compute_dest_luminance(c.settings.dest_palette, c.colours);
    set_up_mixes(c.settings, c.colours);

    // The initial values of the tables that the chosen converter reads; the
    // record is zero-filled, so the pages of the others stay untouched.
    // (MUIFLI's census writes its rows of block_colour_count whole.)
    if (type == nufli)
        std::memset(c.colours.block_colour_count, 0, sizeof c.colours.block_colour_count);
    if (type == nufli) {
        for (FrameBuffers& f : c.frames.frame_buffers) {
            for (int32_t& v : f.ink) v = -1;
            for (int32_t& v : f.paper) v = -1;
            for (int i = 0; i < 1212; ++i) f.sprite[i] = i < 1200 ? -1 : 0;
        }
        for (auto& frame : c.frames.line_tables)
            for (auto& table : frame)
                for (int i = 0; i < 201; ++i) table[i] = i < 200 ? -1 : 0;
    }
    if (type == muifli) {
        for (MuifliFrame& f : c.muifli.frame_buffers) {
            for (int32_t& v : f.frame_ink) v = -1;
            for (int32_t& v : f.frame_paper) v = -1;
            for (int32_t& v : f.frame_sprite_colour) v = -1;
        }
    }

    derive_file_names(c.settings, c.names);
}

}  // namespace kolvane
