// The aligner's surroundings for a test: a folder of its own under the test home with the
// profile's external-modules folder (holding "Alignment") and documents folder, a profile
// whose aligner program is the stand-in, and the stand-in's environment (its record file).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace aligntest {
namespace fs = std::filesystem;

inline std::u16string U16(const fs::path &path) { return qv::FromUtf8(path.string()); }

inline void Touch(const fs::path &path, const std::string &content = "text") {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The dialogs and texts of the core are built into the test program.
inline void BindCoreTexts() {
  static bool bound = false;
  if (!bound) CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

class Sandbox {
 public:
  explicit Sandbox(const char *area) {
    BindCoreTexts();
    root = qvtest::HomeFolder(area) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    fs::create_directories(root / "external" / "Alignment");
    fs::create_directories(root / "docs");
    profile = new qvtest::FakeProfile();
    profile->paths[u"External64"] = U16(root / "external");
    profile->paths[u"Documents"] = U16(root / "docs");
    profile->strings[{u"Alignment", u"Program"}] = qv::FromUtf8(QV_ALIGNER_STANDIN);
    record = root / "record.bin";
    ClearEnvironment();
    setenv("QV_STANDIN_RECORD", record.string().c_str(), 1);
  }
  ~Sandbox() {
    ClearEnvironment();
    profile->Release();
  }
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  fs::path AlignerFolder() const { return root / "external" / "Alignment"; }
  // The stand-in's record: its working folder, then its arguments.
  std::vector<std::string> Record() const {
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> parts;
    for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
    return parts;
  }

  fs::path root;
  fs::path record;
  qvtest::FakeProfile *profile = nullptr;

 private:
  static void ClearEnvironment() {
    for (const char *name : {"QV_STANDIN_RECORD", "QV_STANDIN_EXIT", "QV_STANDIN_NO_OUTPUT", "QV_STANDIN_WAIT"})
      unsetenv(name);
  }
};

}  // namespace aligntest
