// File, text and conversion helpers: extensions and module paths, files and folders,
// human-readable sizes of (sparse) files, hexadecimal text, formatting into arrays and
// language names from the locale data and from the language module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <win32/win32.h>

#include "interfaces/language.h"
#include "lang/multilang.h"
#include "support/test_env.h"
#include "windows/filehelpers.h"

namespace {
namespace fs = std::filesystem;

// Runs the helpers on small inputs and checks both the number they return and the text or bytes
// they leave in the caller's buffer. Scratch files are made below folders from qvtest::HomeFolder,
// and their paths pass through Wide, which widens byte by byte and therefore suits ASCII paths
// only. For language names a chain of fakes stands behind GetLanguageName: LanguageHost hands out
// FakeLanguages as a service, which makes a FakeParseTable for one language id, which in turn
// supplies the name. The fakes count or fix their references so that a test can see whether the
// helper gave back what it took.
std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// An extension is looked for only behind the last separator, and both slash kinds count as one, so
// the dot in "/a/b.folder/file" is ignored. Of several dots the last decides: "archive.tar.gz"
// gives "gz". A null path yields a readable empty text, not a null pointer.
TEST(FileHelpers, FindExtension) {
  const struct {
    const char16_t *path, *extension;
  } cases[] = {
      {u"/a/b.folder/file", u""}, {u"\\a\\b.dir\\name", u""}, {u"archive.tar.gz", u"gz"},
      {u"/x/report.csv", u"csv"}, {u"noext", u""},            {u"trailing.", u""},
  };
  for (const auto &c : cases) EXPECT_EQ(std::u16string(FindExtension(c.path)), c.extension);
  EXPECT_EQ(std::u16string(FindExtension(nullptr)), u"");
}

TEST(FileHelpers, PathFolderAndModulePaths) {
  WCHAR folder[64];
  // The result counts the folder's characters without the separator behind it: "/data/lists" has
  // 11.
  EXPECT_EQ(GetPathFolder(u"/data/lists/terms.csv", folder, 64), 11);
  EXPECT_EQ(std::u16string(folder), u"/data/lists");
  EXPECT_EQ(GetPathFolder(u"terms.csv", folder, 64), 0);
  // The room includes the terminator, so 5 leaves four characters and the folder is cut to "/dat"
  // instead of being refused.
  EXPECT_EQ(GetPathFolder(u"/data/lists/terms.csv", folder, 5), 4);
  EXPECT_EQ(std::u16string(folder), u"/dat");

  WCHAR program[kModulePathRoom];
  // A null module means the running program. Its path is cut behind the last slash, so
  // programFolder keeps that slash and a file name can be appended directly.
  DWORD n = GetModuleFileNameW(nullptr, program, kModulePathRoom);
  std::u16string programFolder(program, n);
  programFolder.resize(programFolder.find_last_of(u'/') + 1);
  WCHAR path[kModulePathRoom];
  // A name without an extension gets ".dll", while "data.bin" keeps its own. Both are placed in
  // the program's folder.
  ASSERT_NE(ModulePathFor(1, u"QVLanguage", path), nullptr);
  EXPECT_EQ(std::u16string(path), programFolder + u"QVLanguage.dll");
  ASSERT_NE(ModulePathFor(1, u"data.bin", path), nullptr);
  EXPECT_EQ(std::u16string(path), programFolder + u"data.bin");
  ASSERT_NE(ModulePathFor(0, u"Other", path), nullptr);
  EXPECT_EQ(std::u16string(path), programFolder + u"Other.dll") << "the class library is linked into the program";
  // The first argument chooses the module: 0 and 1 give a path here, 2 gives null.
  EXPECT_EQ(ModulePathFor(2, u"x", path), nullptr);
  WCHAR own[kModulePathRoom];
  // GetModuleFolder leaves out the trailing slash that programFolder still carries, hence the
  // minus one.
  EXPECT_EQ(GetModuleFolder(own, kModulePathRoom), static_cast<int>(programFolder.size()) - 1);
}

TEST(FileHelpers, FilesAndFolders) {
  fs::path folder = qvtest::HomeFolder("helpers");
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the helpers look at it.
  std::ofstream(folder / "file.txt") << "x";
  std::u16string file = Wide((folder / "file.txt").string()), dir = Wide(folder.string());
  // Each check accepts only its own kind: an existing file is not a folder, and an existing folder
  // is not a file.
  EXPECT_EQ(FileExists(file.c_str()), 1);
  EXPECT_EQ(DirectoryExists(file.c_str()), 0);
  EXPECT_EQ(FileExists(dir.c_str()), 0);
  EXPECT_EQ(DirectoryExists(dir.c_str()), 1);
  EXPECT_EQ(FileExists(u""), 0);
  EXPECT_EQ(DirectoryExists(u""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
  EXPECT_EQ(FileExists((dir + u"/missing").c_str()), 0);
}

// One row of the size table: the length given to the file and the text it has to produce. The name
// serves both as the test's suffix and as the file name.
struct SizeCase {
  const char *name;
  unsigned long long bytes;
  const char16_t *text;
};

// Test name suffixes have to be unique and made of letters, digits or underscores, which is why
// the rows carry plain names instead of using their texts.
std::string SizeName(const ::testing::TestParamInfo<SizeCase> &info) { return info.param.name; }

class FileSize : public ::testing::TestWithParam<SizeCase> {};

// Files of any size are sparse: only their length is set.
TEST_P(FileSize, IsWrittenInItsUnit) {
  const SizeCase &c = GetParam();
  // Naming the file after the case keeps the cases from sharing one file.
  fs::path path = qvtest::HomeFolder("sizes") / c.name;
  // resize_file works on an existing file only, so an empty one is created first.
  std::ofstream(path).close();
  fs::resize_file(path, c.bytes);
  WCHAR text[32];
  ASSERT_EQ(FormatFileSize(Wide(path.string()).c_str(), text, 32), S_OK);
  EXPECT_EQ(std::u16string(text), c.text);
  fs::remove(path);
}

// A unit is used from two of it upward: 2047 bytes stay bytes and 2048 become "2 KB", and 1536 MB,
// one and a half GB, is still written in MB. 6 GB and 3 TB do not fit into 32 bits, so these rows
// also need the high half of the file length.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSize,
                         ::testing::Values(SizeCase{"Bytes2047", 2047, u"2047 Byte"}, SizeCase{"KB2", 2048, u"2 KB"},
                                           SizeCase{"MB1536", 1536ull << 20, u"1536 MB"},
                                           SizeCase{"GB3", 3ull << 30, u"3 GB"}, SizeCase{"GB6", 6ull << 30, u"6 GB"},
                                           SizeCase{"TB3", 3ull << 40, u"3 TB"}),
                         SizeName);

TEST(FileHelpers, SizeOfAMissingFileFailsAndCompares) {
  WCHAR text[32];
  EXPECT_EQ(FormatFileSize(u"/no/such/file", text, 32), E_FAIL);
  fs::path folder = qvtest::HomeFolder("compare");
  std::ofstream(folder / "small") << "ab";
  std::ofstream(folder / "big") << "abcdef";
  std::u16string small = Wide((folder / "small").string()), big = Wide((folder / "big").string());
  // The result is the difference in bytes, first minus second: 6 - 2 = 4.
  EXPECT_EQ(CompareFileSizes(big.c_str(), small.c_str()), 4);
  // A missing file counts as length 0 here, so the result is 2 - 0 = 2 and not an error.
  EXPECT_EQ(CompareFileSizes(small.c_str(), u"/no/such/file"), 2);
}

TEST(FileHelpers, HexadecimalBothWays) {
  tArr<WCHAR> text;
  const BYTE bytes[] = {10, 255};
  // Two digits are written for each byte, upper case and with a leading zero, and the terminator
  // is not counted: 10 and 255 give the four characters "0AFF".
  EXPECT_EQ(BytesToHex(bytes, 2, text), 4);
  EXPECT_EQ(std::u16string(text.Items()), u"0AFF");
  // The pair has room for the two digits alone. No terminator is written, so the comparison below
  // passes the length itself.
  WCHAR pair[2];
  EXPECT_EQ(ByteToHexPair(0x3C, pair), 2);
  EXPECT_EQ(std::u16string(pair, 2), u"3C");
  EXPECT_EQ(HexPairToByte(u"af", 2), 0xAF);
  EXPECT_EQ(HexPairToByte(u"Af", 2), 0xAF);
  // The second argument says how many characters may be read. A single digit becomes the high half
  // of the byte, so "7" gives 0x70, and with none to read the result is 0.
  EXPECT_EQ(HexPairToByte(u"7", 1), 0x70);
  EXPECT_EQ(HexPairToByte(u"7", 0), 0);
  tArr<BYTE> back;
  // Five digits hold two whole pairs. The lone "3" at the end is dropped and does not become a
  // third byte.
  EXPECT_EQ(HexToByteArray(u"0AFF3", 5, back), 2);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back[0], 10);
  EXPECT_EQ(back[1], 255);
  BYTE small[1];
  // The last argument limits the output: four digits would make two bytes, but there is room for
  // one, so only "01" is converted.
  EXPECT_EQ(HexToBytes(u"0102", 4, small, 1), 1);
  EXPECT_EQ(small[0], 1);
}

TEST(FileHelpers, TextsInArrays) {
  tArr<WCHAR> text;
  // The returned value is the position behind the written text, ready to be passed to the next
  // call: 0 + 3 = 3, then 3 + 3 = 6. The second text overwrites the terminator of the first.
  EXPECT_EQ(WriteTextAt(text, 0, u"abc"), 3);
  EXPECT_EQ(WriteTextAt(text, 3, u"def"), 6);
  EXPECT_EQ(std::u16string(text.Items()), u"abcdef");
  WCHAR buffer[16];
  // The inner call runs first and returns 2, which becomes the outer call's position. A null text
  // adds nothing, so the position stays at 2.
  EXPECT_EQ(AppendText(buffer, AppendText(buffer, 0, u"ab"), nullptr), 2);
  CResourceText resource;
  resource.ReplaceFrom(0, u"xyz", 3);
  EXPECT_EQ(std::u16string(resource.Items()), u"xyz");
}

// Formatting grows the array until the text fits, however long it is.
TEST(FileHelpers, FormatStaysInsideTheArray) {
  std::u16string longText(10000, u'q');
  tArr<WCHAR> text;
  // 10000 letters and two brackets make 10002 characters. The array needs one more element for the
  // terminator, hence at least 10003.
  EXPECT_EQ(text.Format(u"<%s>", longText.c_str()), 10002);
  EXPECT_GE(text.Count(), 10003u);
  EXPECT_EQ(std::u16string(text.Items()), u"<" + longText + u">");
  // Formatting again starts at the front and terminates the short result, so nothing of the long
  // text remains visible.
  EXPECT_EQ(text.Format(u"%i-%s", 7, u"x"), 3);
  EXPECT_EQ(std::u16string(text.Items()), u"7-x");
}

// The language module as GetLanguageName reaches it: the database as the host's service,
// its parser maker, and a parse table that knows one language's name.
class FakeParseTable final : public IParseTable {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IParseTable) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // A table is created with one reference and deletes itself when the last is released, so it has
  // to live on the heap.
  ULONG Release() override {
    ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  // On entry size is the room including the terminator, on success it becomes the length without
  // it. The name has 15 characters and therefore needs a room of 16.
  HRESULT GetLocaleInfo(DWORD lctype, WCHAR *buffer, ULONG *size) override {
    const std::u16string name = u"Quorvish (Test)";
    if (lctype != LOCALE_SLANGUAGE) return E_INVALIDARG;
    if (name.size() + 1 > *size) return TYPE_E_BUFFERTOOSMALL;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<ULONG>(name.size());
    return S_OK;
  }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }

 private:
  ULONG refs = 1;
};

class FakeLanguages final : public IResolveLanguage, public IInitParser {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // Both bases contain an IUnknown. Answering it through IResolveLanguage each time gives the
    // object one identity, whichever interface is asked.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IResolveLanguage))
      *ppv = static_cast<IResolveLanguage *>(this);
    else if (IsEqualGuid(riid, IID_IInitParser))
      *ppv = static_cast<IInitParser *>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT ResolveLanguage(const WCHAR *, LCID *) override { return E_NOTIMPL; }
  HRESULT GetLanguageData(LCID, IStream **, ILogFile *) override { return E_NOTIMPL; }
  HRESULT CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) override {
    // Noted before the language id is checked, so a refused request records its context too. No
    // reference is taken, because the tests only compare the address.
    lastContext = context;
    *parser = lcid == 4095 ? new FakeParseTable : nullptr;
    return *parser ? S_OK : E_INVALIDARG;
  }
  // Starts at one for the test itself. A helper that releases whatever it queried brings the count
  // back to one.
  ULONG refs = 1;
  IUnknown *lastContext = nullptr;
};

class LanguageHost final : public IHostDepends {
 public:
  explicit LanguageHost(IUnknown *db) : db(db) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The counts are fixed because the host lives on the stack and is never deleted through Release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Only the language service is passed on, and the database adds the reference for the caller.
  // With a null db the host has no such service and says so.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IResolveLanguage) && db) return db->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  IUnknown *db;
};

TEST(FileHelpers, LanguageNameFromLocaleData) {
  WCHAR name[64];
  // 1031 is the Windows language id of German in Germany and 1036 that of French in France. The
  // result is the name's length without the terminator.
  EXPECT_EQ(GetLanguageName(nullptr, 1031, nullptr, name, 64), 16);
  EXPECT_EQ(std::u16string(name), u"German (Germany)");
  bMultiLangModule texts;
  texts.Bind(GetModuleHandleW(nullptr));
  EXPECT_EQ(GetLanguageName(&texts, 1036, nullptr, name, 64), 15);
  EXPECT_EQ(std::u16string(name), u"French (France)");
}

TEST(FileHelpers, LanguageNameFromTheLanguageModule) {
  WCHAR name[64];
  EXPECT_EQ(GetLanguageName(nullptr, 4095, nullptr, name, 64), 0) << "no locale data, no host";
  FakeLanguages languages;
  // The cast picks one of the two IUnknown bases, since a direct conversion would be ambiguous.
  LanguageHost host(static_cast<IResolveLanguage *>(&languages));
  EXPECT_EQ(GetLanguageName(nullptr, 4095, static_cast<IHostDepends *>(&host), name, 64), 15);
  EXPECT_EQ(std::u16string(name), u"Quorvish (Test)");
  // The host itself travels through as the parser's context. Both sides are compared as IUnknown
  // pointers so that the same base is meant.
  EXPECT_EQ(languages.lastContext, static_cast<IUnknown *>(static_cast<IHostDepends *>(&host)));
  // The 15 characters need a room of 16, so the table refuses 8 and the helper reports 0 instead
  // of a shortened name.
  EXPECT_EQ(GetLanguageName(nullptr, 4095, static_cast<IHostDepends *>(&host), name, 8), 0) << "too small";
  EXPECT_EQ(GetLanguageName(nullptr, 4094, static_cast<IHostDepends *>(&host), name, 64), 0) << "no parser";
  // The buffer held a name from the earlier success. After a failure it has to be empty, so that
  // no stale name is shown.
  EXPECT_EQ(std::u16string(name), u"");
  EXPECT_EQ(languages.refs, 1u);
  LanguageHost empty(nullptr);
  EXPECT_EQ(GetLanguageName(nullptr, 4095, static_cast<IHostDepends *>(&empty), name, 64), 0);
}

}  // namespace
