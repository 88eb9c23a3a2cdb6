// Resource lookup shared by the resource functions: type -> name -> language.
#pragma once
#include <win32/types.h>
#include "resource/directory.h"

namespace qv::resource {

// The languages tried for a request, in order (see FindResourceExW); the first
// language present is the last resort.
void FallbackLanguages(WORD language, LANGID ui, WORD out[6]);

// The data entry of a resource, or null with the last error set.
const rsrc::DataEntry *FindIn(const Directory &dir, const Key &type, const Key &name, WORD language);

}  // namespace qv::resource
