// A program whose .def file names the profile folder, the core in bin/ beside it, and the
// profile opened for it; the profile file read back as text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <win32/wstring.h>
#include "profile.h"
#include "support/test_env.h"

namespace qvtest {
namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The profile's text, whichever encoding the document module wrote it in.
inline std::string ReadText(const fs::path &path) {
  std::string bytes = ReadBytes(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return bytes;
  return qv::ToUtf8(std::u16string(reinterpret_cast<const char16_t *>(bytes.data() + 2), (bytes.size() - 2) / 2));
}

class ProfileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::path(qvtest::Home()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(base / "prog");
    fs::create_directories(base / "profile");
    WriteDef("");
  }
  // The program folder's .def file with further lines in its section.
  void WriteDef(const std::string &more) {
    std::ofstream(base / "prog" / "QVFront.def")
        << "[QVFront.exe]\nConfigPath=" << (base / "profile").string() << "\n" << more;
  }
  iProfile *Open(const char *program = "QVFront.exe") {
    auto *profile = new iProfile;
    profile->Initialize(qv::FromUtf8((base / "prog" / program).string()).c_str(),
                        qv::FromUtf8((base / "bin" / "QVCore.dll").string()).c_str());
    return profile;
  }
  std::string Path(iProfile *profile, const WCHAR *name) {
    WCHAR buffer[516];
    ULONG size = 516;
    profile->GetPath(name, buffer, &size);
    return qv::ToUtf8(buffer);
  }
  fs::path File() const { return base / "profile" / "QVFront.xml"; }

  fs::path base;
};
}  // namespace qvtest
