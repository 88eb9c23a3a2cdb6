// Test environment of the platform suites: a private $QUORVIX_HOME per process.
#pragma once
#include <string>

namespace qvtest {
// The temporary home folder of this test process (created on first use).
const std::string &Home();
}  // namespace qvtest
