// Test environment of the platform suites: a private $QUORVIX_HOME per process.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {
// The temporary home folder of this test process (created on first use).
const std::string &Home();
// A folder of this name under the test home, made if missing: where a test writes files.
std::filesystem::path HomeFolder(const std::string &name);
// The same folder emptied first: what a fixture uses so that each test starts clean even
// when the whole binary runs in one process.
std::filesystem::path FreshFolder(const std::string &name);
}  // namespace qvtest
