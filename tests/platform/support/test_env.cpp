// Gives every test process its own $QUORVIX_HOME so that no test touches real user data.
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qvtest {

const std::string &Home() {
  static const std::string home = [] {
    if (const char *set = std::getenv("QV_TEST_KEEP_HOME")) {
      // A home kept for looking at afterwards is still the tests' home, not the user's.
      setenv("QUORVIX_HOME", set, 1);
      return std::string(set);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    setenv("QUORVIX_HOME", pattern.c_str(), 1);
    return pattern;
  }();
  return home;
}

std::filesystem::path HomeFolder(const std::string &name) {
  std::filesystem::path folder = std::filesystem::path(Home()) / name;
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path FreshFolder(const std::string &name) {
  std::filesystem::path folder = std::filesystem::path(Home()) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

namespace {
class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Home(); }
  void TearDown() override {
    if (!std::getenv("QV_TEST_KEEP_HOME")) {
      std::error_code ec;
      std::filesystem::remove_all(Home(), ec);
    }
  }
};
[[maybe_unused]] auto *const kHome = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);
}  // namespace

}  // namespace qvtest
