// Stand-in for the module loader's qv::module::Query until the loader is linked in:
// it knows no module, so only the program's own resources (null handle) are found.
// The loader's definition replaces this weak one.
#include <win32/module.h>

namespace qv::module {
__attribute__((weak)) bool Query(HMODULE, Info *) { return false; }
}  // namespace qv::module
