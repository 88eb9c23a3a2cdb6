// UTF-16 text in and out of Duktape, whose strings are CESU-8 (each UTF-16 unit encoded alone).
#pragma once
#include <string>
#include <string_view>
#include <win32/oleauto.h>

#include "duk_unit.h"

namespace qv::jscript {

std::string ToCesu8(std::u16string_view text);
std::u16string FromCesu8(std::string_view bytes);

void PushText(duk_context *ctx, std::u16string_view text);
// The value at idx converted to text (never throws: a failing conversion gives "").
std::u16string GetText(duk_context *ctx, duk_idx_t idx);
// The string at idx (must be a string) as a BSTR; nullptr when out of memory.
BSTR GetBstr(duk_context *ctx, duk_idx_t idx);

}  // namespace qv::jscript
