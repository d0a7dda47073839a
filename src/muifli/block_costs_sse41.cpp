// line_errors for processors with SSE4.1, compiled with -msse4.1 (its
// packed 32-bit minimum): the same results as the SSE2 copy.
#define KOLVANE_LINE_ERRORS line_errors_sse41
#include "muifli/block_kernel.h"
