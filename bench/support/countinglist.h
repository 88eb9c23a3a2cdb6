// The check run's error list as far as a benchmark needs it: findings and proposed
// replacements are only counted.
#pragma once
#include "../../tests/platform/support/errorlistbase.h"

namespace qvbench {

class CCountingList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *) override { return ++count, S_OK; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return ++replacements, S_OK; }
  size_t count = 0;
  size_t replacements = 0;
};

}  // namespace qvbench
