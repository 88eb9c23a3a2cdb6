// The Transit filter's interfaces: scores of files and pairs with and without extension
// settings, opening by settings and by name, languages, unequal counts, open-file tests,
// the node and the settings values.
#include <gtest/gtest.h>

#include "pluginshell/settingsstring.h"
#include "support.h"
#include "support/recordinglist.h"
#include "xml/xmldocument.h"

using namespace pairtest;

namespace {

// Calls the Transit filter directly through its COM interfaces and compares return codes,
// segments, languages and findings. The fixture writes a Manual.DEU with two segments, and tests
// add partner files beside it before or between their calls, because the filter looks for a
// partner on disk. Some tests expect the partner to be missing at first, so they count on a folder
// without files from an earlier test. Import() and Pair() reach the same open document, and the
// arrow of FilterHolder reaches the settings. Error lists and XML nodes are counted objects that
// the tests release themselves.
struct Folders {
  Folders() : folder(Folder("plugin")) {
    deu = PathText(WriteLanguageFile(folder, "Manual.DEU", Segments({u"Hallo", u"Welt"})));
  }
  std::filesystem::path folder;
  std::u16string deu;
};

TEST(Score, WithTheSettingsDeuAndEng) {
  Folders x;
  FilterHolder f;
  f->sourceExtension = u"DEU";
  f->targetExtension = u"ENG";
  LONG score = 0;
  // No Manual.ENG: DEU is in the language table.
  EXPECT_EQ(f.Import()->CanOpen(x.deu.c_str(), &score), S_OK);
  EXPECT_EQ(score, 1);
  // A Manual.ENG that is no Transit file.
  WriteLanguageFile(x.folder, "Manual.ENG", u"plain text");
  score = 0;
  // Once the partner exists its content counts too: the same DEU file that scored 1 without a
  // partner is now refused.
  EXPECT_EQ(f.Import()->CanOpen(x.deu.c_str(), &score), S_FALSE);
  WriteLanguageFile(x.folder, "Manual.ENG", Segments({u"Hello", u"World"}));
  EXPECT_EQ(f.Import()->CanOpen(x.deu.c_str(), &score), S_OK);
  EXPECT_EQ(score, 1);
}

TEST(Score, ExtensionsOutsideTheTableAndForeignFiles) {
  Folders x;
  FilterHolder f;
  LONG score = 0;
  const std::u16string txt = PathText(WriteLanguageFile(x.folder, "Manual.TXT", Segments({u"a"})));
  // The TXT file holds proper segments, so its extension alone is the reason for the refusal.
  EXPECT_EQ(f.Import()->CanOpen(txt.c_str(), &score), S_FALSE);
  const std::u16string foreign = PathText(WriteLanguageFile(x.folder, "Foreign.ENU", u"no markers"));
  // Here it is the other way round: ENU is accepted further down, so the missing markers are the
  // reason.
  EXPECT_EQ(f.Import()->CanOpen(foreign.c_str(), &score), S_FALSE);
  EXPECT_EQ(f.Import()->CanOpen(u"ab", &score), S_FALSE);
  // The three refusals left the score at 0; a caller that ignores the return code still sees no
  // claim.
  EXPECT_EQ(score, 0);
  // A pair needs two language extensions and two Transit files; the settings play no part.
  const std::u16string enu = PathText(WriteLanguageFile(x.folder, "Manual.ENU", Segments({u"a"})));
  EXPECT_EQ(f.Pair()->IsPair(x.deu.c_str(), enu.c_str(), &score), S_OK);
  EXPECT_EQ(score, 1);
  EXPECT_EQ(f.Pair()->IsPair(x.deu.c_str(), txt.c_str(), &score), S_FALSE);
  EXPECT_EQ(f.Pair()->IsPair(x.deu.c_str(), foreign.c_str(), &score), S_FALSE);
  // A missing second path is a plain "no" for IsPair, whereas OpenPair answers a null path with
  // E_INVALIDARG.
  EXPECT_EQ(f.Pair()->IsPair(x.deu.c_str(), nullptr, &score), S_FALSE);
}

TEST(Open, TheTargetFileOpensThePairBySettings) {
  Folders x;
  const std::u16string eng = PathText(WriteLanguageFile(x.folder, "Manual.ENG", Segments({u"Hello", u"World"})));
  FilterHolder f;
  f->sourceExtension = u"DEU";
  f->targetExtension = u"ENG";
  ASSERT_EQ(f.Import()->Open(eng.c_str(), nullptr), S_OK);
  // The target file was passed to Open, yet DEU stands on the left: the extensions in the settings
  // decide the sides, not the file that was named.
  EXPECT_EQ(AllSegments(f.Import()), "Hallo|Hello;Welt|World");
  EXPECT_EQ(f.Import()->IsOpenFile(x.deu.c_str()), S_OK);
  EXPECT_EQ(f.Import()->IsOpenFile(eng.c_str()), S_OK);
  std::u16string upper = x.deu;
  // "Manual.DEU" has 10 characters, so the replacement starts at its M and covers the 6 of
  // "Manual", giving "MANUAL.DEU". The open-file test compares names with regard to case, hence
  // S_FALSE.
  upper.replace(upper.size() - 10, 6, u"MANUAL");
  EXPECT_EQ(f.Import()->IsOpenFile(upper.c_str()), S_FALSE);
  // An empty name is an error, unlike a name that is merely not open.
  EXPECT_EQ(f.Import()->IsOpenFile(u""), E_FAIL);
  EXPECT_EQ(f.Pair()->IsOpenPair(x.deu.c_str(), eng.c_str()), S_OK);
  LCID source = 0, target = 0;
  ASSERT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), S_OK);
  EXPECT_EQ(source, 1031u);
  // ENG gives 2057 (British English), while ENU gives 1033 (American English) in the prefetch
  // test.
  EXPECT_EQ(target, 2057u);
  f.Import()->Close();
  EXPECT_EQ(f.Import()->IsOpenFile(x.deu.c_str()), S_FALSE);
  // Close also drops the languages, so both queries fall back to S_FALSE instead of answering for
  // the closed pair.
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), S_FALSE);
}

TEST(Open, ByNameWithoutSettingsAndWithoutPartner) {
  Folders x;
  FilterHolder f;
  // The DEU file is readable, but without settings a partner of the same base name is needed, and
  // none exists yet.
  EXPECT_EQ(f.Import()->Open(x.deu.c_str(), nullptr), E_FAIL);
  EXPECT_EQ(f.Import()->Open(u"", nullptr), E_INVALIDARG);
  // Names that cannot be opened end in different codes: empty is E_INVALIDARG, the two-letter name
  // S_FALSE, and a longer path without an extension E_FAIL.
  EXPECT_EQ(f.Import()->Open(u"ab", nullptr), S_FALSE);
  EXPECT_EQ(f.Import()->Open(u"/no/extension", nullptr), E_FAIL);
  // The partner's extension need not be a known language: the same base name is enough for Open to
  // find it.
  const std::u16string xyz = PathText(WriteLanguageFile(x.folder, "Manual.XYZ", Segments({u"x", u"y"})));
  ASSERT_EQ(f.Import()->Open(x.deu.c_str(), nullptr), S_OK);
  EXPECT_EQ(f.Import()->IsOpenFile(xyz.c_str()), S_OK);
  // 77 is a marker value: it must survive the call, which shows that an unknown language leaves
  // the output untouched.
  LCID source = 0, target = 77;
  ASSERT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), S_OK);
  EXPECT_EQ(source, 1031u);
  EXPECT_EQ(target, 77u);  // XYZ names no language
}

TEST(Open, UnequalCountsAreReportedAndThePairIsShortened) {
  Folders x;
  const std::u16string enu = PathText(WriteLanguageFile(x.folder, "Manual.ENU", Segments({u"Hello"})));
  FilterHolder f;
  auto *list = new qvtest::CRecordingList;
  // The list is handed over before the pair is opened, so the finding arrives during OpenPair
  // itself. The next test covers the opposite order.
  f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  ASSERT_EQ(f.Pair()->OpenPair(x.deu.c_str(), enu.c_str(), nullptr), S_OK);
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].type, u"Import error");
  EXPECT_EQ(list->entries[0].message, u"Unequal segment count");
  // The source count comes first: two segments in Manual.DEU against one in Manual.ENU.
  EXPECT_EQ(list->entries[0].value, u"2 / 1");
  EXPECT_EQ(list->entries[0].flags, 0x138u);
  EXPECT_EQ(AllSegments(f.Import()), "Hallo|Hello");
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  // The pair is cut to the smaller count, 1, so index 0 is the last valid one and index 1 gives
  // S_FALSE.
  EXPECT_EQ(f.Import()->GetSegment(1, &heap, &s, nullptr, &t, nullptr), S_FALSE);
  // A target that cannot be read: no pair segments, the finding all the same.
  ASSERT_EQ(f.Pair()->OpenPair(x.deu.c_str(), u"/no/such/Manual.ENU", nullptr), S_OK);
  // Starting at 9 proves that GetSegmentCount really writes the 0.
  ULONG count = 9;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[1].value, u"2 / 0");
  // A source without segments opens nothing.
  const std::u16string empty = PathText(WriteLanguageFile(x.folder, "Empty.DEU", u"nothing"));
  EXPECT_EQ(f.Pair()->OpenPair(empty.c_str(), enu.c_str(), nullptr), S_FALSE);
  EXPECT_EQ(f.Pair()->OpenPair(nullptr, enu.c_str(), nullptr), E_INVALIDARG);
  // Processing ends before the test gives up its own reference to the list.
  f.Import()->EndProcessing(nullptr);
  list->Release();
}

TEST(Open, UnequalCountsFoundBeforeTheRunReachTheRunsList) {
  // The check run opens the document first and hands over its error list afterwards.
  Folders x;
  const std::u16string enu = PathText(WriteLanguageFile(x.folder, "Manual.ENU", Segments({u"Hello"})));
  FilterHolder f;
  // No list is known at this point, so the filter has to keep the finding until BeginProcessing
  // supplies one.
  ASSERT_EQ(f.Pair()->OpenPair(x.deu.c_str(), enu.c_str(), nullptr), S_OK);
  auto *list = new qvtest::CRecordingList;
  f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].value, u"2 / 1");
  f.Import()->EndProcessing(nullptr);
  f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  EXPECT_EQ(list->entries.size(), 1u);  // told once
  f.Import()->EndProcessing(nullptr);
  list->Release();
}

TEST(Prefetch, ReadsTheLanguageOfEachSide) {
  Folders x;
  FilterHolder f;
  auto *prefetch = static_cast<IImportFilterPrefetch *>(f.filter);
  EXPECT_EQ(prefetch->Prefetch(5, x.deu.c_str()), S_OK);
  // The file does not exist and the call says so with S_FALSE, but the language is still taken
  // from the extension: target is 1033 below.
  EXPECT_EQ(prefetch->Prefetch(6, u"/no/such/Manual.ENU"), S_FALSE);
  LCID source = 0, target = 0;
  // No pair was opened. Value 5 filled the source language and value 6 the target language, and
  // GetLanguages answers from these alone.
  ASSERT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), S_OK);
  EXPECT_EQ(source, 1031u);
  EXPECT_EQ(target, 1033u);
  EXPECT_EQ(prefetch->Prefetch(1, x.deu.c_str()), S_FALSE);
}

// A visitor that counts its calls.
class CCountWalk final : public bUnk, public INodeWalk {
 public:
  // Both bases declare QueryInterface, so the class must supply one; it leaves every request to
  // bUnk. Walk gets the visitor as a pointer and needs no query for it.
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *) override {
    ++entered;
    return S_OK;
  }
  HRESULT Leave(INode *) override {
    ++left;
    return S_OK;
  }
  int entered = 0, left = 0;
};

TEST(Identity, LeafNodeNameAndInterfaces) {
  FilterHolder f;
  auto *node = static_cast<INode *>(f.filter);
  // A pointer that is not null and must not be used: GetParent has to clear it even though it
  // fails.
  INode *other = reinterpret_cast<INode *>(1);
  EXPECT_EQ(node->GetParent(&other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(node->GetRoot(&other), S_OK);
  EXPECT_EQ(other, node);
  // GetRoot hands out a counted reference even when the root is the node itself.
  other->Release();
  auto *walk = new CCountWalk;
  EXPECT_EQ(node->Walk(walk), S_OK);
  // One node without children accounts for two visitor calls in all, so nothing beyond the filter
  // itself was walked.
  EXPECT_EQ(walk->entered + walk->left, 2);
  walk->Release();
  GUID id{};
  ASSERT_EQ(static_cast<IPersist *>(f.filter)->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGuid(id, transit::CLSID_QVPairFilter));
  IUnknown *save = nullptr;
  EXPECT_EQ(f.filter->QueryInterface(IID_IImportSave, reinterpret_cast<void **>(&save)), E_NOINTERFACE);
  WCHAR title[64] = {};
  DWORD help = 0;
  f.filter->GetTitle(title, 64, &help);
  EXPECT_EQ(std::u16string(title), u"Transit import");
  LONG order = 0;
  EXPECT_EQ(f.filter->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
}

// An XML document whose root has one "qvtrans" element, the place below which the settings are
// stored. The root is needed just as the parent for CreateElement and is released at once; node
// and document stay until the destructor.
struct SettingsNode {
  SettingsNode() {
    NewXmlDocument(&document);
    IQVXmlNode *root = nullptr;
    document->GetRoot(&root);
    document->CreateElement(u"qvtrans", root, &node);
    root->Release();
  }
  ~SettingsNode() {
    node->Release();
    document->Release();
  }
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

TEST(Settings, FixedBufferReadsAndKeyedWrites) {
  FilterHolder f;
  SettingsNode s;
  WCHAR buffer[256];
  // The filling shows whether a read touched the buffer: a missing setting returns 1 and leaves
  // the '#' in place.
  std::fill(buffer, buffer + 256, u'#');
  EXPECT_EQ(transit::ReadTextSetting(*f.filter, s.node, u"SourceExtension", buffer, 256), 1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(transit::ReadTextSetting(*f.filter, nullptr, u"SourceExtension", buffer, 256), E_POINTER);
  EXPECT_EQ(transit::WriteTextSetting(*f.filter, s.document, s.node, u"SourceExtension", std::u16string(300, u'x').c_str()), 0);
  EXPECT_EQ(transit::ReadTextSetting(*f.filter, s.node, u"SourceExtension", buffer, 256), 0);
  // Of the 300 characters written, 255 fit into the buffer of 256 beside the terminating null. The
  // text is cut and the read still returns 0.
  EXPECT_EQ(std::u16string(buffer), std::u16string(255, u'x'));
  EXPECT_EQ(transit::WriteTextSetting(*f.filter, s.document, s.node, u"SourceExtension", u"DEU"), 0);
  // A null text still creates the element, which then counts below and loads as an empty
  // extension.
  EXPECT_EQ(transit::WriteTextSetting(*f.filter, s.document, s.node, u"TargetExtension", nullptr), 0);
  // The same element took the new text.
  int elements = 0;
  INode *child = nullptr;
  for (HRESULT hr = s.node->GetFirstChild(&child); hr == S_OK && child;) {
    ++elements;
    INode *next = nullptr;
    // The next sibling is fetched before the current child is released, since the child is needed
    // for the step.
    hr = child->GetNext(&next);
    child->Release();
    child = hr == S_OK ? next : nullptr;
  }
  // Three writes under two names make two elements: the second write of SourceExtension replaced
  // the 300 characters instead of adding an element.
  EXPECT_EQ(elements, 2);
  f.filter->LoadFrom(s.document, s.node);
  EXPECT_EQ(f->sourceExtension, u"DEU");
  EXPECT_EQ(f->targetExtension, u"");
  f->decoder = 1;
  f.filter->OnSaveValues(s.document, s.node);
  EXPECT_EQ(transit::ReadTextSetting(*f.filter, s.node, u"Decoder", buffer, 256), 0);
  // The number is stored as text, so decoder 1 reads back as the string "1".
  EXPECT_EQ(std::u16string(buffer), u"1");
}

}  // namespace
