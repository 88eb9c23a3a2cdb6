// Language extensions: the table, languages of paths, partner searches in folders, and the
// file-dialog filter.
#include <gtest/gtest.h>

#include <set>
#include "support.h"
#include "translang.h"

using namespace pairtest;
using namespace transit;

namespace {

// These tests check the lookup between file extensions and language IDs, and the searches and
// dialog texts built on it. The table and path tests call the free functions directly, and the
// partner tests create real files in folders of their own. Some searches go through a filter
// object, where the languages set by the host decide which files count as partners.
TEST(Table, SortedRowsEachNamingItsOwnLanguage) {
  ULONG count = 0;
  const LANGITEM *table = TransitLanguageTable(&count);
  ASSERT_EQ(count, 170u);
  std::set<LCID> distinct;
  for (ULONG i = 0; i < count; ++i) {
    // If a language occurred twice, the set would end up smaller than the 170 rows.
    distinct.insert(table[i].lcid);
    if (i) {
      // Strictly less, so the rows are in order and no extension occurs twice.
      EXPECT_LT(std::u16string(table[i - 1].extension), std::u16string(table[i].extension));
    }
  }
  EXPECT_EQ(distinct.size(), 170u);
  // Galician, Urdu (India), Uzbek (Cyrillic) and Chinese (Hong Kong), not the languages of their neighbours.
  for (auto [extension, lcid] : {std::pair{u"GAL", 1110u}, std::pair{u"URI", 2080u}, std::pair{u"UZC", 2115u},
                                 std::pair{u"ZHH", 3076u}, std::pair{u"GAE", 2108u}, std::pair{u"YBA", 1130u}}) {
    const LANGITEM *row = FindExtension(extension);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lcid, lcid) << Narrow(extension);
  }
  EXPECT_EQ(std::u16string(ExtensionOfLanguage(1130)), u"YBA");
  EXPECT_EQ(std::u16string(ExtensionOfLanguage(3076)), u"ZHH");
  EXPECT_EQ(ExtensionOfLanguage(0x9999), nullptr);
}

// The case of the extension doesn't matter, and both kinds of slash work. An unknown, missing or
// empty extension gives 0, which stands for no language.
TEST(Table, LanguageOfPaths) {
  EXPECT_EQ(LanguageOfPath(u"C:\\Job\\Manual.deu"), 1031u);
  EXPECT_EQ(LanguageOfPath(u"/job/Manual.Deu"), 1031u);
  EXPECT_EQ(LanguageOfPath(u"C:\\Job\\Manual.xyz"), 0u);
  EXPECT_EQ(LanguageOfPath(u"C:\\Job\\Manual"), 0u);
  EXPECT_EQ(LanguageOfPath(u"Manual."), 0u);
}

TEST(FileFilter, HostLanguagesGiveOnePair) {
  EXPECT_EQ(BuildFileFilter(1033, 1031, u"Transit files"), u"Transit files DEU - ENU|*.DEU;*.ENU||");
  // Equal languages give a single pattern, not the same one twice.
  EXPECT_EQ(BuildFileFilter(1031, 1031, u"T"), u"T DEU - DEU|*.DEU||");
}

TEST(FileFilter, WithoutHostLanguagesEveryLanguageInGroupsOfThirty) {
  // Here 0 and -1 both count as no language given, so the whole table is listed.
  const std::u16string filter = BuildFileFilter(0, static_cast<LCID>(-1), u"Transit files");
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Each bar ends a part. The filter ends in two bars, so the last part pushed is the empty text
  // between them: 6 groups of 2 texts plus 1 make 13.
  for (size_t at; (at = filter.find(u'|', start)) != std::u16string::npos; start = at + 1)
    parts.push_back(filter.substr(start, at - start));
  ASSERT_EQ(parts.size(), 13u);  // six display texts and patterns, then the closing empty text
  std::vector<size_t> sizes;
  // The patterns stand at the odd positions. A pattern has one semicolon fewer than extensions,
  // hence the + 1; the sizes add up to 5 * 30 + 20 = 170.
  for (size_t i = 1; i < 12; i += 2) sizes.push_back(std::count(parts[i].begin(), parts[i].end(), u';') + 1);
  EXPECT_EQ(sizes, (std::vector<size_t>{30, 30, 30, 30, 30, 20}));
  EXPECT_EQ(parts[0].substr(0, 20), u"Transit files ARA - ");  // sorted by LCID: Arabic (1025) first
}

// The file itself is no partner, so the first search finds nothing. Any other extension will do,
// even one that is no language, but a different stem or a folder doesn't count. The last argument
// is the number of the match, so 1 finds nothing when only one file fits.
TEST(Partners, ByNameTheFirstOtherFile) {
  const std::filesystem::path folder = Folder("byname");
  const std::u16string deu = PathText(WriteLanguageFile(folder, "Manual.DEU", Segments({u"a"})));
  EXPECT_EQ(FindPartnerByName(deu, LastDot(deu), 0), u"");
  WriteLanguageFile(folder, "Manual.bak", u"old");
  WriteLanguageFile(folder, "Other.ENU", Segments({u"a"}));
  std::filesystem::create_directories(folder / "Manual.dir");
  EXPECT_EQ(FindPartnerByName(deu, LastDot(deu), 0), PathText(folder / "Manual.bak"));
  EXPECT_EQ(FindPartnerByName(deu, LastDot(deu), 1), u"");
}

// Returns the partner's path, or the failure code in angle brackets, which can't be mistaken for a
// path. The filter allocates the text on the heap passed in, so it is freed on the same heap.
std::string Partner(iQVPlugIn *filter, ULONG index, const std::u16string &path, HRESULT *result = nullptr) {
  iMallocHeap heap;
  WCHAR *partner = nullptr;
  ULONG length = 0;
  HRESULT hr = filter->FindPartner(index, path.c_str(), &heap, &partner, &length);
  if (result) *result = hr;
  if (hr != S_OK) return "<" + std::to_string(static_cast<unsigned>(hr)) + ">";
  std::string out = Narrow(std::u16string(partner, length));
  heap.Free(partner);
  return out;
}

TEST(Partners, WithTheHostsTargetLanguage) {
  const std::filesystem::path folder = Folder("hosted");
  const std::u16string deu = PathText(WriteLanguageFile(folder, "Manual.DEU", Segments({u"a"})));
  FilterHolder f;
  f.Import()->SetLanguages(1031, 1033);
  HRESULT hr = S_OK;
  // No file of the target language 1033 exists yet. Once Manual.ENU is written, the same call
  // finds it at index 0, and index 1 fails.
  Partner(f.filter, 0, deu, &hr);
  EXPECT_EQ(hr, E_FAIL);
  WriteLanguageFile(folder, "Manual.ENU", Segments({u"b"}));
  EXPECT_EQ(Partner(f.filter, 0, deu), (folder / "Manual.ENU").string());
  Partner(f.filter, 1, deu, &hr);
  EXPECT_EQ(hr, E_FAIL);
  iMallocHeap heap;
  WCHAR *out = nullptr;
  ULONG length = 0;
  EXPECT_EQ(f.Pair()->FindPartner(0, deu.c_str(), nullptr, &out, &length), E_INVALIDARG);
  EXPECT_EQ(f.Pair()->FindPartner(0, deu.c_str(), &heap, nullptr, &length), E_POINTER);
}

TEST(Partners, WithoutHostLanguagesEveryLanguageFileInNameOrder) {
  const std::filesystem::path folder = Folder("unhosted");
  const std::u16string deu = PathText(WriteLanguageFile(folder, "Manual.DEU", Segments({u"a"})));
  WriteLanguageFile(folder, "Manual.ENU", Segments({u"b"}));
  WriteLanguageFile(folder, "Manual.bak", u"old");
  FilterHolder f;
  // With no host language the file that was asked about is listed as well. Manual.bak is left out
  // because its extension names no language.
  EXPECT_EQ(Partner(f.filter, 0, deu), (folder / "Manual.DEU").string());
  EXPECT_EQ(Partner(f.filter, 1, deu), (folder / "Manual.ENU").string());
  HRESULT hr = S_OK;
  Partner(f.filter, 2, deu, &hr);
  EXPECT_EQ(hr, E_FAIL);
  // A host source language leaves its own files out.
  f.Import()->SetLanguages(1031, 0);
  // With 1031 as the source, Manual.DEU drops out and Manual.ENU moves up from index 1 to 0.
  EXPECT_EQ(Partner(f.filter, 0, deu), (folder / "Manual.ENU").string());
}

TEST(FileFilter, ThroughTheFilter) {
  FilterHolder f;
  f.Import()->SetLanguages(1031, 1033);
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG index = 0;
  ASSERT_EQ(f.Import()->GetFileFilter(&heap, &text, &length, &index), S_OK);
  // The bars have become zero characters, so the comparison needs explicit lengths. The display
  // text has 23 characters, the pattern 11, and with one zero between them and four after that
  // makes 39. The reported length is thus 37, and two more zeros follow it in the buffer.
  EXPECT_EQ(std::u16string(text, length + 2), std::u16string(u"Transit files DEU - ENU\0*.DEU;*.ENU\0\0\0\0", 39));
  EXPECT_EQ(index, -1);
  heap.Free(text);
}

}  // namespace
