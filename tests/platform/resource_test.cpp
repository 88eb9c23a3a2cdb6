// The resource functions on the resources this test program carries (the test
// module's .rc, found through the null module handle) and on the test module's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <win32/win32.h>

#include "rcmodule/rcmodule_ids.h"
#include "support/test_env.h"

namespace {

// The version functions take a file path instead of a module handle, so this full path serves
// them, while the LoadLibrary calls in this file pass the bare file name.
const std::u16string kModulePath = qv::FromUtf8(QV_BIN_DIR "/QVRcTest.dll");

// Copies the data out, so the result stays usable after the module is freed. A resource that
// cannot be loaded gives an empty vector, which then fails the caller's size or content
// comparison.
std::vector<uint8_t> Bytes(HMODULE module, HRSRC found) {
  auto *p = static_cast<const uint8_t *>(LockResource(LoadResource(module, found)));
  if (!p) return {};
  return std::vector<uint8_t>(p, p + SizeofResource(module, found));
}

// A file that cannot be opened also gives an empty vector; no error is reported here.
std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the result from the returned count and not from the terminator, so a wrong count shows up
// in the comparison. A missing string returns 0 and becomes an empty string. Text beyond 63
// characters would be cut, because the buffer also holds the terminator.
std::u16string Load(HMODULE module, UINT id) {
  WCHAR buffer[64];
  int n = LoadStringW(module, id, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(n));
}

// A type or name as the enumeration callbacks pass it: "#n" for numbers.
std::u16string Describe(LPCWSTR key) {
  // A numeric key is an integer stored in the pointer itself, so this test must come before the
  // key is read as text. RT_RCDATA, for example, has the value 10 and becomes "#10".
  if (IS_INTRESOURCE(key)) return u"#" + qv::FromUtf8(std::to_string(reinterpret_cast<ULONG_PTR>(key)));
  return key;
}

// The same resources through every kind of module handle: the program's own (null),
// the module loaded as an image, and the module file mapped as data.
enum class From { Program, Image, DataFile, ImageResource };

// Runs every TEST_P below once per From value, so all four kinds of handle must give identical
// results.
class ModuleResources : public testing::TestWithParam<From> {
 protected:
  void SetUp() override {
    if (GetParam() == From::Program) return;
    DWORD flags = GetParam() == From::DataFile        ? LOAD_LIBRARY_AS_DATAFILE
                  : GetParam() == From::ImageResource ? LOAD_LIBRARY_AS_IMAGE_RESOURCE
                                                      : 0;
    module_ = LoadLibraryExW(u"QVRcTest.dll", nullptr, flags);
    // A fatal failure in SetUp makes googletest skip the test body, so no test silently falls back
    // to the program's own resources through a null handle.
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The handle is null for From::Program and after a failed load; in neither case is there
    // anything to release.
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

std::string HandleName(const testing::TestParamInfo<From> &info) {
  // Indexed by the enumerator's value, so the order here must match the declaration of From.
  static const char *const kNames[] = {"Program", "Image", "DataFile", "ImageResource"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Handles, ModuleResources,
                         testing::Values(From::Program, From::Image, From::DataFile, From::ImageResource),
                         HandleName);

}  // namespace

TEST_P(ModuleResources, LoadStringCopiesTerminatesAndTruncates) {
  // The UI language belongs to the thread and outlives a test, so each test that depends on it
  // sets it first.
  SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  struct Case {
    UINT id;
    std::u16string expected;
  } cases[] = {
      {IDS_ONE, u"One"},           {IDS_FIFTEEN, u"Fifteen && more"}, {IDS_SIXTEEN, u"Sixteen"},
      {IDS_SEVENTEEN, u"Grüße"},   {IDS_TWO_HUNDRED, u"Two hundred"}, {2, u""},
      {300, u""},                  {0xFFFFFFF0u, u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Load(module_, c.id), c.expected);
  }
  // Filled with a marker character so that a terminator the function did not write would be
  // noticed. A capacity of 4 leaves room for three characters and the terminator, so "Sixteen"
  // becomes "Six".
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadStringW(module_, IDS_SIXTEEN, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Six");
  // With room for one character only the terminator fits, so the count is 0 although the string
  // exists.
  EXPECT_EQ(LoadStringW(module_, IDS_SIXTEEN, small, 1), 0);
  EXPECT_EQ(small[0], 0);
  // The previous call left a zero here; without the marker the next check would pass even if a
  // missing string left the buffer untouched.
  small[0] = u'x';
  EXPECT_EQ(LoadStringW(module_, 300, small, 4), 0);
  EXPECT_EQ(small[0], 0);
}

TEST_P(ModuleResources, LoadStringPointerForm) {
  SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  const WCHAR *text = nullptr;
  // A buffer size of 0 switches LoadStringW to its other form: the buffer argument is then the
  // address of a pointer, which receives the location of the text inside the resource. Nothing is
  // copied.
  int length = LoadStringW(module_, IDS_SIXTEEN, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(length, 7);
  ASSERT_NE(text, nullptr);
  // Strings in a string block are stored with a length and need not be terminated, so the returned
  // length must bound the read.
  EXPECT_EQ(std::u16string(text, 7), u"Sixteen");
  EXPECT_EQ(LoadStringW(module_, 300, reinterpret_cast<LPWSTR>(&text), 0), 0);
}

TEST_P(ModuleResources, StringBlocksFollowTheUiLanguage) {
  // Strings are stored in blocks of 16, with the block number being id / 16 + 1, and the language
  // is chosen for a whole block. Ids 0 to 15 share block 1, while id 16 starts block 2, which can
  // resolve to a different language.
  SetThreadUILanguage(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  EXPECT_EQ(Load(module_, IDS_ONE), u"Eins");
  // The whole block is German; its other strings are not there.
  EXPECT_EQ(Load(module_, IDS_FIFTEEN), u"");
  EXPECT_EQ(Load(module_, IDS_SIXTEEN), u"Sixteen");
  // Changing the language must affect the next lookup through the same handle, so a block
  // remembered from the German lookups would fail here.
  SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
  EXPECT_EQ(Load(module_, IDS_ONE), u"One");
}

TEST_P(ModuleResources, FindResourceExLanguageFallback) {
  // Each resource's data is the language it was written in.
  struct Case {
    WORD id;
    // A LANGID holds the primary language in its low 10 bits and the sublanguage above them.
    // 0x0807 is primary 0x07 with sublanguage 2, so its language-neutral form is 0x0007; 0x080C
    // has primary 0x0C, which with SUBLANG_DEFAULT (1) gives 0x040C.
    LANGID asked, ui, found;
  } cases[] = {
      {501, 0x0407, 0x0409, 0x0407},  // exact
      {501, 0x0000, 0x0407, 0x0000},  // neutral asked, neutral present
      {501, 0x0C07, 0x0409, 0x0000},  // no exact, no primary: neutral
      {502, 0x0807, 0x0409, 0x0007},  // the asked language's primary language
      {503, 0x0410, 0x0809, 0x0809},  // the UI language
      {503, 0x0410, 0x080C, 0x040C},  // the UI language's primary with SUBLANG_DEFAULT
      {504, 0x0410, 0x0407, 0x0409},  // English (US)
      {505, 0x0410, 0x0407, 0x0411},  // the first one present
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " asked " << std::hex << c.asked << " ui " << c.ui);
    SetThreadUILanguage(c.ui);
    HRSRC found = FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(c.id), c.asked);
    ASSERT_NE(found, nullptr);
    auto data = Bytes(module_, found);
    ASSERT_EQ(data.size(), 2u);
    // The two bytes are a little-endian LANGID: 0x07 followed by 0x04 reads as 0x0407. This shows
    // which language version was really chosen, not just that one was found.
    EXPECT_EQ(data[0] | data[1] << 8, c.found);
  }
}

TEST_P(ModuleResources, FindByNumberNameAndType) {
  // Names match without regard to case; the enumeration test below sees this same name as
  // ABOUTBOX.
  EXPECT_NE(FindResourceW(module_, u"aboutbox", RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(module_, u"AboutBox", RT_DIALOG), nullptr);
  // A string of the form "#100" means the numeric id 100, not a resource with that name.
  EXPECT_NE(FindResourceW(module_, u"#100", RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(IDR_MAIN), RT_MENU), nullptr);
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(IDR_MAIN), RT_ACCELERATOR), nullptr);
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(IDI_APP), RT_GROUP_ICON), nullptr);
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(IDR_TOOLBAR), RT_TOOLBAR), nullptr);

  HRSRC xsl = FindResourceW(module_, u"query", u"xsl");
  ASSERT_NE(xsl, nullptr);
  EXPECT_EQ(Bytes(module_, xsl), FileBytes(QV_SOURCE_DIR "/tests/platform/rcmodule/query.xsl"));
  HRSRC sql = FindResourceW(module_, u"SELECT", u"SQL");
  ASSERT_NE(sql, nullptr);
  // The two zero bytes belong to the data, so the size is 10 and not the 8 characters of the text.
  EXPECT_EQ(Bytes(module_, sql), (std::vector<uint8_t>{'S', 'E', 'L', 'E', 'C', 'T', ' ', '1', 0, 0}));
  HRSRC data = FindResourceW(module_, MAKEINTRESOURCEW(IDR_DATA), RT_RCDATA);
  EXPECT_EQ(SizeofResource(module_, data), 10u);
  EXPECT_TRUE(FreeResource(LoadResource(module_, data)));

  // The dialog template is the DLGTEMPLATEEX the compiler wrote.
  HRSRC dialog = FindResourceW(module_, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
  auto *head = static_cast<const DLGTEMPLATEEX *>(LockResource(LoadResource(module_, dialog)));
  ASSERT_NE(head, nullptr);
  // The value 0xFFFF marks the extended template and tells it apart from a plain DLGTEMPLATE, so
  // the other fields of this struct may be read.
  EXPECT_EQ(head->signature, 0xFFFF);
  EXPECT_EQ(head->cDlgItems, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(head) % 8, 0u);

  // The error tells which level of the lookup failed: the type is absent, or the type exists but
  // the name does not. A "#" string that is not a number, or one above 65535 such as "#70000", is
  // an invalid parameter instead.
  struct Missing {
    LPCWSTR name, type;
    DWORD error;
  } missing[] = {
      {MAKEINTRESOURCEW(999), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(1), RT_FONT, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"nothing", u"XSL", ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"#x1", RT_RCDATA, ERROR_INVALID_PARAMETER},
      {u"#70000", RT_RCDATA, ERROR_INVALID_PARAMETER},
  };
  for (const auto &m : missing) {
    // Clears the error so that a value left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(module_, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // An address outside the module must be refused as a resource handle, not followed.
  int local = 0;
  EXPECT_EQ(LoadResource(module_, reinterpret_cast<HRSRC>(&local)), nullptr);
  // Four bytes past a real handle is still close to valid entries, so a handle has to be checked
  // more exactly than by its rough address.
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(reinterpret_cast<char *>(data) + 4)), 0u);
}

TEST_P(ModuleResources, EnumerateTypesNamesLanguages) {
  std::vector<std::u16string> types;
  // The callbacks capture nothing, because only such lambdas convert to the plain function
  // pointers the API takes; the result vector travels through the LONG_PTR parameter instead.
  auto typeProc = [](HMODULE, LPWSTR type, LONG_PTR param) -> BOOL {
    reinterpret_cast<std::vector<std::u16string> *>(param)->push_back(Describe(type));
    return TRUE;
  };
  ASSERT_TRUE(EnumResourceTypesW(module_, typeProc, reinterpret_cast<LONG_PTR>(&types)));
  // Named types come first, then numeric ones in ascending order, as a PE resource directory
  // stores them. The order is part of the check.
  EXPECT_EQ(types, (std::vector<std::u16string>{u"SQL", u"XSL", u"#1", u"#2", u"#3", u"#4", u"#5", u"#6", u"#9",
                                                u"#10", u"#12", u"#14", u"#16", u"#23", u"#241"}));

  std::vector<std::u16string> names;
  auto nameProc = [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
    reinterpret_cast<std::vector<std::u16string> *>(param)->push_back(Describe(name));
    return TRUE;
  };
  ASSERT_TRUE(EnumResourceNamesW(module_, RT_DIALOG, nameProc, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ABOUTBOX", u"#100"}));

  std::vector<WORD> languages;
  auto languageProc = [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
    reinterpret_cast<std::vector<WORD> *>(param)->push_back(language);
    return TRUE;
  };
  ASSERT_TRUE(EnumResourceLanguagesW(module_, RT_RCDATA, MAKEINTRESOURCEW(501), languageProc,
                                     reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ(languages, (std::vector<WORD>{0x0000, 0x0407, 0x0409}));

  // A callback returning FALSE ends the enumeration, and the function then reports failure with
  // its own error code, which callers can tell from a real lookup failure.
  auto stop = [](HMODULE, LPWSTR, LONG_PTR) -> BOOL { return FALSE; };
  EXPECT_FALSE(EnumResourceTypesW(module_, stop, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_FALSE(EnumResourceNamesW(module_, u"NONE", nameProc, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(Resources, VersionInformationOfAModuleFile) {
  // Starts nonzero so that the check below proves the function cleared it.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(kModulePath.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kModulePath.c_str(), 0, size, block.data()));
  // One byte less than the reported size must be refused. The queries below read this same block,
  // so the refused call must also leave its contents intact.
  EXPECT_FALSE(GetFileVersionInfoW(kModulePath.c_str(), 0, size - 1, block.data()));

  void *value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_DLL);

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // The pair names the string table to query: language 0x0409 and code page 1200, which is 0x04B0
  // in hex, form the key "040904b0" used in the paths below.
  EXPECT_EQ(static_cast<const WORD *>(value)[0], 0x0409);
  EXPECT_EQ(static_cast<const WORD *>(value)[1], 1200);

  // Path parts match without regard to case. The empty Comments value is present and succeeds with
  // length 1, the terminator alone, whereas a missing key fails.
  struct Case {
    const char16_t *path;
    std::u16string text;
  } cases[] = {
      {u"\\StringFileInfo\\040904b0\\FileVersion", u"1.2.3.4"},
      {u"\\stringfileinfo\\040904B0\\companyname", u"Quorvix"},
      {u"\\StringFileInfo\\040904b0\\FileDescription", u"Resource test module"},
      {u"\\StringFileInfo\\040904b0\\Comments", u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.path));
    ASSERT_TRUE(VerQueryValueW(block.data(), c.path, &value, &length));
    EXPECT_EQ(length, c.text.size() + 1);  // with the terminator
    EXPECT_EQ(std::u16string(static_cast<const char16_t *>(value)), c.text);
  }
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Missing", &value, &length));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\041104b0\\FileVersion", &value, &length));
}

TEST(Resources, DataFileLoadRunsNoModuleCode) {
  // The variable must be unset at the start, or the later checks could not tell which load ran the
  // module's code. For the same reason the data file load has to come before the image load.
  ASSERT_EQ(std::getenv("QV_RCTEST_ATTACHED"), nullptr);
  HMODULE data = LoadLibraryExW(u"QVRcTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  WCHAR text[16];
  EXPECT_EQ(LoadStringW(data, IDS_SIXTEEN, text, 16), 7);
  EXPECT_NE(FindResourceW(data, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION), nullptr);
  // Checked after the lookups as well as the load, so reading resources must not trigger the
  // module's code either.
  EXPECT_EQ(std::getenv("QV_RCTEST_ATTACHED"), nullptr);
  EXPECT_TRUE(FreeLibrary(data));
  // The same module loaded as an image runs its DllMain: the trace works.
  HMODULE image = LoadLibraryW(u"QVRcTest.dll");
  ASSERT_NE(image, nullptr);
  EXPECT_NE(std::getenv("QV_RCTEST_ATTACHED"), nullptr);
  EXPECT_TRUE(FreeLibrary(image));
}

TEST(Resources, VersionInformationOfFilesWithoutIt) {
  std::string text = qvtest::Home() + "/plain.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // version call opens the file.
  std::ofstream(text) << "not a module";
  DWORD handle;
  // A file that exists but holds no version resource and a file that does not exist both return 0;
  // only the error code separates them.
  EXPECT_EQ(GetFileVersionInfoSizeW(qv::FromUtf8(text).c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSizeW(qv::FromUtf8(qvtest::Home() + "/missing.dll").c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Resources, DamagedResourceSectionsFailSafely) {
  // Copies of the module with its resource section damaged: every call fails or
  // succeeds within the section (the sanitizers catch any stray read).
  std::vector<uint8_t> original = FileBytes(QV_BIN_DIR "/QVRcTest.dll");
  // This marker locates the start of the resource section in the file, and all damage below is
  // placed relative to it. Without a match the test stops, as the offsets would mean nothing.
  const uint8_t magic[] = {'Q', 'V', 'R', 'S', 1, 0, 32, 0};
  auto at = std::search(original.begin(), original.end(), std::begin(magic), std::end(magic));
  ASSERT_NE(at, original.end());
  size_t section = static_cast<size_t>(at - original.begin());
  std::string path = qvtest::Home() + "/damaged.dll";
  std::u16string wpath = qv::FromUtf8(path);

  // Exercises the handle-based functions without asserting their results, since damaged input may
  // validly succeed or fail. Refusing to load the file at all is also accepted.
  auto probeDataFile = [&]() {
    HMODULE data = LoadLibraryExW(wpath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data) return;
    WCHAR text[8];
    LoadStringW(data, IDS_SEVENTEEN, text, 8);
    HRSRC found = FindResourceW(data, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
    if (found) {
      // Volatile keeps the compiler from removing the reads whose values are discarded; touching
      // every byte is what exposes a size that reaches too far.
      auto *p = static_cast<const volatile uint8_t *>(LockResource(LoadResource(data, found)));
      DWORD size = SizeofResource(data, found);
      for (DWORD i = 0; p && i < size; ++i) (void)p[i];
    }
    auto type = [](HMODULE, LPWSTR, LONG_PTR) -> BOOL { return TRUE; };
    EnumResourceTypesW(data, type, 0);
    FreeLibrary(data);
  };
  // Replaces the file with the given bytes and runs both the handle-based and the path-based
  // functions on it. Truncating matters because a copy may be shorter than the previous one.
  auto probe = [&](const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    probeDataFile();
    DWORD handle;
    DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &handle);
    if (size == 0) return;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(wpath.c_str(), 0, size, block.data())) return;
    void *value;
    UINT length;
    for (const char16_t *sub : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\FileVersion"}) {
      if (VerQueryValueW(block.data(), sub, &value, &length)) {
        auto *p = static_cast<const uint8_t *>(value);
        ASSERT_GE(p, block.data());
        ASSERT_LE(p + length, block.data() + block.size() + length);  // text lengths count characters
      }
    }
  };

  // Writes the value in little-endian order, so 0x80000040 becomes the bytes 40 00 00 80. The
  // caller must leave four bytes available at the offset.
  auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (size_t field : {8u, 12u, 16u, 20u, 32u, 36u, 40u}) {
    // Boundary values for the 32-bit arithmetic: zero, one, the signed and unsigned maximum, and a
    // small number with the top bit set. Each of the 35 combinations starts from a fresh copy, so
    // only one field is damaged at a time.
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000040u}) {
      auto bytes = original;
      put32(bytes, section + field, v);
      probe(bytes);
    }
  }
  // Cuts the file 40 bytes after the marker's start, so whatever the headers describe beyond that
  // point is absent.
  probe(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<long>(section) + 40));
  // The fixed seed gives the same sequence on every run, so a failing round can be reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    auto bytes = original;
    for (int k = 0; k < 8; ++k) {
      size_t offset = section + random() % 2048;
      // The section may start less than 2048 bytes before the end of the file, so offsets past the
      // end are skipped. A round therefore changes at most eight bytes.
      if (offset < bytes.size()) bytes[offset] = static_cast<uint8_t>(random());
    }
    probe(bytes);
  }
}
