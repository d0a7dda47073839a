// The set-up of a conversion: the initial contents of the converters'
// buffers and tables, which the converters rely on (-1 = nothing chosen).
// Each converter's tables get their values when that converter runs; the
// others stay as the zero-filled record has them.
#include <gtest/gtest.h>

#include "support/converter_fixture.h"

namespace {

// ASSERT_EQ needs a function that returns void, and a failure leaves only this helper: the calling
// test goes on with its next line.
void expect_pictures_and_counts_zero(const kolvane::Converter& c) {
    for (const auto& line : c.colours.block_colour_count)
        for (const auto& block : line)
            for (int32_t v : block) ASSERT_EQ(v, 0);
    // The list holds pointers so that the loop reads the converter's own pictures; a list of
    // values would copy each one.
    for (const kolvane::RgbPicture* p : {&c.pictures.source_picture, &c.pictures.working_picture, &c.pictures.error_picture,
                                         &c.pictures.flicker_picture, &c.pictures.result_picture})
        for (uint8_t v : p->bytes) ASSERT_EQ(v, 0);
}

}  // namespace

TEST(SetUp, NufliBuffersAndTablesStartWithTheirInitialValues) {
    auto c = kolvane_test::converter_from_args({"in.bmp"});
    kolvane::set_up_conversion(*c);
    EXPECT_EQ(c->settings.mix_count, 81);
    for (const kolvane::FrameBuffers& f : c->frames.frame_buffers) {
        for (int32_t v : f.ink) ASSERT_EQ(v, -1);
        for (int32_t v : f.paper) ASSERT_EQ(v, -1);
        // The last 12 entries lie past the -1 fill: index 1199 must be -1, index 1200 must be 0.
        // The streamed index tells which side of that edge failed.
        for (int i = 0; i < 1212; ++i) ASSERT_EQ(f.sprite[i], i < 1200 ? -1 : 0) << i;
        for (uint8_t v : f.bitmap) ASSERT_EQ(v, 0);
        for (uint8_t v : f.sprite_bytes) ASSERT_EQ(v, 0);
        for (uint8_t v : f.screen) ASSERT_EQ(v, 0);
        for (uint8_t v : f.colour_ram) ASSERT_EQ(v, 0);
    }
    // Each table has one entry more than the 200 that are set to -1; entry 200 keeps its zero.
    for (const auto& frame : c->frames.line_tables)
        for (const auto& table : frame)
            for (int i = 0; i < 201; ++i) ASSERT_EQ(table[i], i < 200 ? -1 : 0) << i;
    expect_pictures_and_counts_zero(*c);
    // The base name is padded with spaces to 12 characters, here "in" plus 10. An input without a
    // directory gives the prefix "./".
    EXPECT_EQ(c->names.output_name, "./in          .nuf");
}

TEST(SetUp, MuifliFramesStartWithNothingChosen) {
    auto c = kolvane_test::converter_from_args({"in.bmp", "--otype", "muifli"});
    kolvane::set_up_conversion(*c);
    EXPECT_EQ(c->settings.mix_count, 81);
    for (const kolvane::MuifliFrame& f : c->muifli.frame_buffers) {
        for (int32_t v : f.frame_ink) ASSERT_EQ(v, -1);
        for (int32_t v : f.frame_paper) ASSERT_EQ(v, -1);
        for (int32_t v : f.frame_sprite_colour) ASSERT_EQ(v, -1);
        for (uint8_t v : f.frame_bitmap) ASSERT_EQ(v, 0);
        for (uint8_t v : f.frame_sprite_bytes) ASSERT_EQ(v, 0);
        for (uint8_t v : f.frame_screen) ASSERT_EQ(v, 0);
        for (uint8_t v : f.frame_sprite_record) ASSERT_EQ(v, 0);
    }
    expect_pictures_and_counts_zero(*c);
    EXPECT_EQ(c->names.output_name, "./in          .mui");
    // Unlike the output name, the flicker map's name takes the base name without padding.
    EXPECT_EQ(c->names.flickermap_name, "./in_flickermap.bmp");
}
