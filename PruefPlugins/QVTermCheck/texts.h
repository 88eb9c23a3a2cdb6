// The module's interface texts: bound to the module when it is loaded.
#pragma once
#include "lang/multilang.h"

bMultiLangModule &TermTexts();
// The text in the interface language, else the module's own ("" for a number without one).
const WCHAR *TermText(UINT number);
