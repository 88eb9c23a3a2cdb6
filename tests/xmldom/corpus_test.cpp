// Real files of the formats the system reads, loaded and saved again (copies in a
// folder under the test home): the bytes come back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include "support.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace xmltest;

namespace {
class Corpus : public ::testing::TestWithParam<const char *> {};

TEST_P(Corpus, RoundTripsByteForByte) {
  std::filesystem::path source = std::filesystem::path(QV_TEST_DATA "/corpus") / GetParam();
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  std::filesystem::path copy = qvtest::HomeFolder("corpus") / source.filename();
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  std::string bytes = ReadFile(copy.string());
  std::filesystem::remove(copy);

  Ptr<IQVXmlDocument> doc(NewDocument());
  // Text, declarations, comments and the inside of every tag kept; the byte-order mark
  // is written when the input had one.
  const DWORD options = 0x6A | QVXML_KEEP_BYTES;
  ASSERT_EQ(LoadBytes(doc, bytes, options), S_OK);
  std::string out = SaveBytes(doc);
  EXPECT_EQ(out.size(), bytes.size());
  size_t at = 0;
  while (at < out.size() && at < bytes.size() && out[at] == bytes[at]) ++at;
  EXPECT_EQ(at, bytes.size()) << "first difference at " << at << ": "
                              << bytes.substr(at > 40 ? at - 40 : 0, 80) << "\n---\n"
                              << out.substr(at > 40 ? at - 40 : 0, 80);
  // The tree is the one a load without the option gives.
  Ptr<IQVXmlDocument> plain(NewDocument());
  ASSERT_EQ(LoadBytes(plain, bytes, 0x6A), S_OK);
  EXPECT_EQ(Dump(plain), Dump(doc));
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus,
                         ::testing::Values("xliff/JMP-11-Test01.xlf", "xliff/OnTramTest01.xlf", "xliff/SF-12-Test01.xlf",
                                           "xliff/TS09-12-Test01.xlf", "sdlxliff/DLG_createEstimate.html.sdlxliff",
                                           "sdlxliff/test1.docx.sdlxliff", "ttx/Issue_164.ttx", "ttx/Test01.html.ttx",
                                           "ttx/Test02_allseg.html.ttx", "tmx/Paragraph_TM.tmx", "tmx/html_test.tmx",
                                           "tbx/medtronic_TBX.tbx", "tbx/sdl_tbx.tbx", "srx/defaultSegmentation.srx",
                                           "srx/language_tools_german.srx"),
                         qvtest::ByPath);
}  // namespace
