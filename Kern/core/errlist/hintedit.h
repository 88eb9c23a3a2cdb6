// The minutes edit of the error list's settings: a hint edit (CEdHint of the class
// library) naming the unit of a number of minutes.
#pragma once
#include <string>
#include "windows/edhint.h"

// A number of minutes: "(never)" for 0 or no number, the unit word otherwise.
class CEdMinuten final : public CEdHint {
 public:
  std::u16string HintText() override;
};
