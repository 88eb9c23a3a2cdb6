// Integer expressions of #if lines (after macro expansion; names left over are 0).
#pragma once
#include <string>
#include <vector>
#include "lexer.h"

namespace qv::rc {

bool EvaluatePreprocessorExpression(const std::vector<Token> &tokens, long long *value, std::string *problem);

}  // namespace qv::rc
