// The error map: how far the picture the C64 shows lies from the picture
// the conversion aimed at, as a grey level per pixel, with two totals.
#include "colour/colour.h"
#include "core/worker_pool.h"

namespace kolvane {

void error_map_lines(Pictures& p, int first_line, int end_line, ErrorTotals& totals) {
    for (int y = first_line; y < end_line; ++y) {
        totals.line_sum[y] = 0;
        totals.line_erroneous[y] = 0;
        for (int x = 0; x < picture_width; ++x) {
            const int offset = y * picture_row_bytes + x * 3;
            const uint8_t* r = p.result_picture.bytes + offset;
            int32_t error = colour_distance(p.working_picture, x, y, r[0], r[1], r[2]);
            uint8_t* e = p.error_picture.bytes + offset;
            e[0] = e[1] = e[2] = static_cast<uint8_t>(error);
            totals.line_sum[y] += error;
            if (error > 10) ++totals.line_erroneous[y];
        }
    }
}

void report_error_map(const Settings& s, const ErrorTotals& totals) {
    // The totals are whole numbers, so their sum does not depend on the
    // order in which the lines were worked out.
    int64_t total = 0;
    int erroneous = 0;
    for (int y = 0; y < picture_height; ++y) {
        total += totals.line_sum[y];
        erroneous += totals.line_erroneous[y];
    }
    const double sum = static_cast<double>(total);
    // The mean error as a percentage of 256: sum * 100 / (64000 * 256).
    report(s, "Overall error: %.2f%%\n", sum * 6.103515625e-6);
    report(s, "Erroneous pixels (error>10) %d\n", erroneous);
}

void compute_error_map(const Settings& s, Pictures& p, WorkerPool& workers) {
    ErrorTotals totals;
    run_over_lines(workers, [&](int first_line, int end_line) { error_map_lines(p, first_line, end_line, totals); });
    report_error_map(s, totals);
}

}  // namespace kolvane
