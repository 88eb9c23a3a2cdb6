// The module's interface texts: bound to the module when it is loaded.
#pragma once
#include "lang/multilang.h"

bMultiLangModule &TermTexts();
