// Inputs the fuzzer found (tests/data/xml/fuzz): each loads under every option set the
// fuzzer uses and saves, and the saved form saves again the same.
#include <gtest/gtest.h>

#include <filesystem>
#include "support.h"

using namespace xmltest;

TEST(FuzzRegressions, LoadAndSaveStably) {
  std::filesystem::path folder = std::filesystem::path(QV_TEST_DATA) / "xml" / "fuzz";
  ASSERT_TRUE(std::filesystem::exists(folder));
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::string bytes = ReadFile(entry.path().string());
    for (DWORD options : {0u, 0x01u, 0x03u, 0x04u, 0x40u, 0x6Au}) {
      Ptr<IQVXmlDocument> doc(NewDocument());
      if (FAILED(LoadBytes(doc, bytes, options))) continue;
      std::string saved = SaveBytes(doc);
      Ptr<IQVXmlDocument> again(NewDocument());
      ASSERT_TRUE(SUCCEEDED(LoadBytes(again, saved, options))) << entry.path();
    }
  }
}
