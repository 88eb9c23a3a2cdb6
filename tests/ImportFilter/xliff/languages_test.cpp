// The XLIFF filter base's languages: the file's language texts resolved through the
// language database, and the finding for a text the database does not know.
#include <gtest/gtest.h>

#include <interfaces/language.h>
#include "../ttx/support.h"
#include "objects/module.h"
#include "support.h"

using namespace xlftest;
using ttxtest::CRecordingList;

namespace {

// IResolveLanguage of bin/QVLanguage.dll, one reference the caller's.
IResolveLanguage *LanguageDatabase() {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IResolveLanguage *database = nullptr;
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&database));
  return database;
}

std::string Languages(const char *source, const char *target) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file source-language=\"") +
         source + "\" target-language=\"" + target +
         "\"><body><trans-unit id=\"1\"><source>Hello</source><target>Bonjour</target></trans-unit></body></file>"
         "</xliff>";
}

TEST(XliffLanguages, TheFileLanguagesResolveThroughTheDatabase) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "languages_known.xlf", Languages("en-US", "fr-FR")), S_OK);
  qvtest::Ptr<IResolveLanguage> database(LanguageDatabase());
  ASSERT_TRUE(database.p);
  auto *list = new CRecordingList;
  ASSERT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(database.p, &source, &target), S_OK);
  EXPECT_EQ(source, 0x409u);
  EXPECT_EQ(target, 0x40Cu);
  f.Import()->EndProcessing(nullptr);
  EXPECT_TRUE(list->entries.empty());
  list->Release();
  // Kept: asked without a resolver, the filter answers the languages it found.
  source = target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), S_FALSE);
  EXPECT_EQ(source, 0x409u);
  EXPECT_EQ(target, 0x40Cu);
}

TEST(XliffLanguages, AnUnknownLanguageIsALanguageDefinitionFindingDuringARun) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "languages_unknown.xlf", Languages("en-US", "xx-QQ")), S_OK);
  ASSERT_EQ(f.Import()->SetLanguages(0x409, 0x407), S_OK);  // the project's, after the open
  qvtest::Ptr<IResolveLanguage> database(LanguageDatabase());
  ASSERT_TRUE(database.p);
  auto *list = new CRecordingList;
  ASSERT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  // One side resolved is an answer; the filter keeps the other's language given before.
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(database.p, &source, &target), S_OK);
  EXPECT_EQ(source, 0x409u);
  LCID keptSource = 0, keptTarget = 0;
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &keptSource, &keptTarget), S_FALSE);
  EXPECT_EQ(keptSource, 0x409u);
  EXPECT_EQ(keptTarget, 0x407u);
  ASSERT_EQ(list->entries.size(), 1u);
  const auto &finding = list->entries[0];
  EXPECT_EQ(finding.type, u"LanguageDefinition");
  EXPECT_EQ(finding.message, u"xx-QQ");
  EXPECT_EQ(finding.segment, -2) << "the finding belongs to no segment";
  EXPECT_EQ(finding.flags, static_cast<uint32_t>(ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT |
                                                  ERRINFO_PLUGIN));
  f.Import()->EndProcessing(nullptr);
  // Outside a run nothing is reported.
  EXPECT_EQ(f.Import()->GetLanguages(database.p, &source, &target), S_OK);
  EXPECT_EQ(list->entries.size(), 1u);
  list->Release();
}

TEST(XliffLanguages, NeitherSideKnownWithoutARunIsNoAnswer) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "languages_neither.xlf", Languages("qq-XX", "xx-QQ")), S_OK);
  ASSERT_EQ(f.Import()->SetLanguages(0x409, 0x407), S_OK);
  qvtest::Ptr<IResolveLanguage> database(LanguageDatabase());
  ASSERT_TRUE(database.p);
  LCID source = 1, target = 1;
  EXPECT_EQ(f.Import()->GetLanguages(database.p, &source, &target), S_FALSE);
  // Without an error list a failed text is no finding: the filter takes what the database gave.
  LCID keptSource = 1, keptTarget = 1;
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &keptSource, &keptTarget), S_FALSE);
  EXPECT_EQ(keptSource, source);
  EXPECT_EQ(keptTarget, target);
  // Closing forgets the languages.
  ASSERT_EQ(f.Import()->Close(), S_OK);
  EXPECT_EQ(f.Import()->GetLanguages(database.p, &source, &target), S_FALSE);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(target, 0u);
}

}  // namespace
