// Real files of the formats the system reads, loaded and saved again (copies in a
// folder under the test home): the bytes come back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include "support.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace xmltest;

namespace {
struct CorpusFile {
  const char *path;
  bool exact;  // no line breaks between attributes
};

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, RoundTripsByteForByte) {
  std::filesystem::path source = std::filesystem::path(QV_TEST_DATA "/corpus") / GetParam().path;
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  std::filesystem::path copy = qvtest::HomeFolder("corpus") / source.filename();
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  std::string bytes = ReadFile(copy.string());
  std::filesystem::remove(copy);

  Ptr<IQVXmlDocument> doc(NewDocument());
  // Text kept, declarations and comments written as read, the mark when there was one.
  DWORD options = 0x6A | (bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 0x10 : 0);
  ASSERT_EQ(LoadBytes(doc, bytes, options), S_OK);
  std::string out = SaveBytes(doc);
  std::string tree = Dump(doc);
  // The layout between attributes is not kept: such files must give the same tree, and
  // their saved form must save again unchanged.
  Ptr<IQVXmlDocument> again(NewDocument());
  ASSERT_EQ(LoadBytes(again, out, options), S_OK);
  EXPECT_EQ(Dump(again), tree);
  EXPECT_EQ(SaveBytes(again), out);
  if (!GetParam().exact) return;
  EXPECT_EQ(out.size(), bytes.size());
  size_t at = 0;
  while (at < out.size() && at < bytes.size() && out[at] == bytes[at]) ++at;
  EXPECT_EQ(at, bytes.size()) << "first difference at " << at << ": "
                              << bytes.substr(at > 40 ? at - 40 : 0, 80) << "\n---\n"
                              << out.substr(at > 40 ? at - 40 : 0, 80);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus,
                         ::testing::Values(CorpusFile{"xliff/JMP-11-Test01.xlf", false},
                                           CorpusFile{"xliff/OnTramTest01.xlf", true},
                                           CorpusFile{"sdlxliff/DLG_createEstimate.html.sdlxliff", true},
                                           CorpusFile{"sdlxliff/test1.docx.sdlxliff", true},
                                           CorpusFile{"ttx/Issue_164.ttx", false}, CorpusFile{"ttx/Test01.html.ttx", true},
                                           CorpusFile{"ttx/Test02_allseg.html.ttx", true},
                                           CorpusFile{"tmx/Paragraph_TM.tmx", true}, CorpusFile{"tmx/html_test.tmx", false},
                                           CorpusFile{"tbx/medtronic_TBX.tbx", true}, CorpusFile{"tbx/sdl_tbx.tbx", true},
                                           CorpusFile{"srx/defaultSegmentation.srx", true}),
                         qvtest::ByPath);
}  // namespace
