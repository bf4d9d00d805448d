/* bzip2 built with BZ_NO_STDIO calls this on a failed internal assertion
   instead of printing; there is nothing sensible to go on with. Part of the
   library itself, so that every program linking it finds it. */
#include <stdlib.h>

void bz_internal_error(int errcode) {
    (void)errcode;
    abort();
}
