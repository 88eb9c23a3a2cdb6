// A module whose interface texts the tests ask for: it has its string table and
// version resource, and no code of its own.
#include <win32/module.h>

QV_EXPORT int TestTextsModule() { return 1; }
