// The language object a fuzz target keeps for all its inputs. It holds a document of the
// document module, which the language code lets go when the process ends; so the object is
// released with the target's statics, before that (an object never released keeps the
// document past the module's unload, and its memory is reported as leaked).
#pragma once
#include "parsetable.h"

namespace qvfuzz {

// Made on first use (after the language code's module table, so released before it).
inline iParseTable *Language() {
  struct Held {
    iParseTable *table = new iParseTable(nullptr, nullptr);
    Held() = default;
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { table->Release(); }
  };
  static Held held;
  return held.table;
}

}  // namespace qvfuzz
