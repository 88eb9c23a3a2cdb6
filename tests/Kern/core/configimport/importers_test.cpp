// The configuration importers: the folder scan, the combined file filter, the choice of
// importer and the conversion, over copies of a test importer module in folders of their
// own under the test home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "objects/module.h"
#include "settings/configimporters.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The base ends in two bars. The expected texts below show one of them giving way when an
// importer's entry follows, and four bars closing every combined filter.
const char16_t kBase[] = u"Configuration file|*.qvconfig||";

// Widens byte by byte, one UTF-16 unit for each char, with no UTF-8 decoding. It therefore suits
// ASCII paths and names only.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// A folder of its own for each case: a module file's path is never used twice, so no copy
// is taken for one that an earlier case left loaded.
fs::path CaseFolder(const std::string &name) {
  // The number goes up on every call, so two cases may share a name: "no_importer" is used by both
  // parameter lists and still gets two folders. Call it once per folder and keep the result, since
  // a second call with the same name gives another path.
  static int serial = 0;
  return qvtest::HomeFolder("importers/" + std::to_string(++serial) + "-" + name);
}

// Every copy is the same module, so what differs between copies comes from the file name alone:
// "A.dll" offers the filter "A|*.tcfg" and signs its output importer="A", while names such as
// "refuse.dll", "fails.dll" or "wide.dll" bring out the special behaviours. Renaming a copy
// changes what the case tests.
void CopyImporter(const fs::path &folder, const std::string &name) {
  fs::copy_file(QV_TEST_IMPORTER_MODULE, folder / name, fs::copy_options::overwrite_existing);
}

// Reads from the stream's current position until a read fails or delivers nothing; 600 bytes come
// as 256, 256 and 88, then 0. The stream is not rewound or released here, so the caller still has
// to release it.
std::string ReadStream(IStream *stream) {
  std::string text;
  char chunk[256];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof(chunk), &got)) && got) text.append(chunk, got);
  return text;
}

fs::path WriteTcfg(const fs::path &folder, const std::string &text) {
  // The temporary stream on the next line closes at the end of its statement, so the whole text is
  // on disk before an importer opens the file.
  fs::path file = folder / "x.tcfg";
  std::ofstream(file) << text;
  return file;
}

// The name serves both as folder name and as test name suffix, so it must be unique within its
// list and hold only letters, digits and underscores.
struct FilterCase {
  const char *name;
  std::vector<std::string> modules;
  const char16_t *base;
  const char16_t *expected;
};

class ImporterFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ImporterFilter, CombinesTheFiltersOfTheImportersThatGaveOne) {
  const FilterCase &c = GetParam();
  fs::path folder = CaseFolder(c.name);
  for (const std::string &module : c.modules) CopyImporter(folder, module);
  CConfigImporters importers(Wide(folder.string()).c_str());
  // Importers that give no usable filter still count; only their filter text is left out.
  EXPECT_EQ(importers.ImporterCount(), c.modules.size());
  EXPECT_EQ(std::u16string(importers.BuildFilter(c.base)), std::u16string(c.expected));
  // A second build starts over from the base.
  EXPECT_EQ(std::u16string(importers.BuildFilter(c.base)), std::u16string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImporterFilter,
    ::testing::Values(
        FilterCase{"no_importer", {}, kBase, u"Configuration file|*.qvconfig||||"},
        FilterCase{"one_importer", {"A.dll"}, kBase, u"Configuration file|*.qvconfig|A|*.tcfg||||"},
        FilterCase{"short_base_is_never_cut", {"A.dll"}, u"||", u"||A|*.tcfg||||"},
        FilterCase{"importer_without_filter", {"nofilter.dll"}, kBase, u"Configuration file|*.qvconfig||||"},
        // A count beyond the buffer, or a filter without its closing NUL, adds nothing.
        FilterCase{"count_beyond_the_buffer", {"wide.dll"}, kBase, u"Configuration file|*.qvconfig||||"},
        FilterCase{"filter_without_its_nul", {"open.dll"}, kBase, u"Configuration file|*.qvconfig||||"}),
    [](const auto &info) { return std::string(info.param.name); });

// Either order passes, because a directory listing promises none. What is fixed is that both
// entries stand between the base and the closing bars.
TEST(ImporterFilter, TwoImportersFollowEachOtherInTheOrderFound) {
  fs::path folder = CaseFolder("two");
  CopyImporter(folder, "A.dll");
  CopyImporter(folder, "B.dll");
  CConfigImporters importers(Wide(folder.string()).c_str());
  ASSERT_EQ(importers.ImporterCount(), 2u);
  std::u16string text = importers.BuildFilter(kBase);
  EXPECT_TRUE(text == u"Configuration file|*.qvconfig|A|*.tcfg|B|*.tcfg||||" ||
              text == u"Configuration file|*.qvconfig|B|*.tcfg|A|*.tcfg||||");
}

TEST(ImporterScan, SkipsWhatIsNoImporterModule) {
  fs::path folder = CaseFolder("skips");
  fs::path outside = CaseFolder("outside");
  CopyImporter(outside, "far.dll");
  fs::create_symlink(outside / "far.dll", folder / "link.dll");  // a link leading out
  // A folder whose own name ends in ".dll". The module inside it would raise the count if the scan
  // went down into subfolders.
  fs::create_directory(folder / "sub.dll");
  CopyImporter(folder / "sub.dll", "inner.dll");
  std::ofstream(folder / "junk.dll") << "no module";
  CopyImporter(folder, "importer.txt");  // not a ".dll"
  fs::copy_file(QV_TEST_CHECK_MODULE, folder / "plugin.dll");  // a plug-in, no importer
  CConfigImporters importers(Wide(folder.string()).c_str());
  EXPECT_EQ(importers.ImporterCount(), 0u);
  EXPECT_EQ(std::u16string(importers.BuildFilter(kBase)), u"Configuration file|*.qvconfig||||");
  // Asked while the importers object still lives, so a module held by the scan would show up here.
  // The linked file must not even have been loaded.
  EXPECT_EQ(GetModuleHandleW(Wide((outside / "far.dll").string()).c_str()), nullptr);
}

TEST(ImporterScan, NoFolderMeansNoImporters) {
  CConfigImporters importers(Wide((CaseFolder("gone") / "missing").string()).c_str());
  EXPECT_EQ(importers.ImporterCount(), 0u);
  CConfigImporters relative(u"relative/folder");
  EXPECT_EQ(relative.ImporterCount(), 0u);
}

TEST(ImporterScan, ASecondScanStartsOver) {
  fs::path folder = CaseFolder("rescan");
  CopyImporter(folder, "A.dll");
  CConfigImporters importers(Wide(folder.string()).c_str());
  fs::path file = WriteTcfg(folder, "Check\n");
  // Makes a choice first, so that the -1 below proves the new scan dropped it. The count of 1
  // rather than 2 proves the list is replaced, not extended.
  ASSERT_EQ(importers.FindImporter(Wide(file.string()).c_str()), 1);
  EXPECT_EQ(importers.ScanImporters(), 1u);
  EXPECT_EQ(importers.Current(), -1);
}

// Gives -1 when the module is not loaded or lacks the counter, so an expected 0 or 1 also proves
// that the module is still in the process.
LONG CleanUpsOf(const fs::path &module) {
  HMODULE handle = GetModuleHandleW(Wide(module.string()).c_str());
  if (!handle) return -1;
  auto count = ProcAs<LONG (*)()>(GetProcAddress(handle, "TestCleanUpCount"));
  return count ? count() : -1;
}

// A module the process had before the scan is only asked; one the scan loaded cleans up
// when its importer is gone.
TEST(ImporterScan, CleansUpOnlyTheModulesItLoaded) {
  fs::path folder = CaseFolder("cleanup");
  CopyImporter(folder, "loaded.dll");
  // This must come before the importers object is built; otherwise the scan would be the one that
  // loaded the module, and a clean-up would be due.
  HMODULE before = LoadLibraryW(Wide((folder / "loaded.dll").string()).c_str());
  ASSERT_NE(before, nullptr);
  {
    // The inner block ends the object's life before the count is read, since the clean-up is tied
    // to its destruction.
    CConfigImporters importers(Wide(folder.string()).c_str());
    EXPECT_EQ(importers.ImporterCount(), 1u);
  }
  EXPECT_EQ(CleanUpsOf(folder / "loaded.dll"), 0);

  fs::path fresh = CaseFolder("cleanup_fresh");
  CopyImporter(fresh, "fresh.dll");
  {
    CConfigImporters importers(Wide(fresh.string()).c_str());
    EXPECT_EQ(importers.ImporterCount(), 1u);
  }
  EXPECT_EQ(CleanUpsOf(fresh / "fresh.dll"), 1);
}

// The two answers are separate because taking a file does not mean converting it: "fails.dll" is
// found with 1, yet its import gives E_FAIL.
struct ChoiceCase {
  const char *name;
  std::vector<std::string> modules;
  const char *file;      // under the case folder; "" for the null path
  int found;             // FindImporter's answer
  HRESULT imported;      // Import's answer
  const char *importer;  // the importer that converted it, "" for none or either
};

class ImporterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ImporterChoice, RoutesTheFileToTheFirstImporterThatTakesIt) {
  const ChoiceCase &c = GetParam();
  fs::path folder = CaseFolder(c.name);
  for (const std::string &module : c.modules) CopyImporter(folder, module);
  // The carriage return and the empty line are deliberate: the names must come out as exactly
  // "Tags" and "Numbers".
  fs::path file = WriteTcfg(folder, "Tags\r\nNumbers\n\n");
  // Any other name is only a path; no such file is written.
  if (std::string(c.file) != "x.tcfg") file = folder / c.file;
  std::u16string path = Wide(file.string());
  {
    CConfigImporters importers(Wide(folder.string()).c_str());
    EXPECT_EQ(importers.FindImporter(path.c_str()), c.found);
    if (!c.found) {
      EXPECT_EQ(importers.Current(), -1);
    }
  }
  // A fresh object without a choice, so Import has to find the importer by itself.
  CConfigImporters importers(Wide(folder.string()).c_str());
  IStream *stream = nullptr;
  EXPECT_EQ(importers.Import(path.c_str(), &stream), c.imported);
  if (c.imported != S_OK) {
    EXPECT_EQ(stream, nullptr);
    return;
  }
  ASSERT_NE(stream, nullptr);
  std::string text = ReadStream(stream);
  stream->Release();
  EXPECT_NE(text.find("config=\"1\""), std::string::npos) << text;
  EXPECT_NE(text.find("<File Active=\"1\">Tags</File>"), std::string::npos) << text;
  EXPECT_NE(text.find("<File Active=\"1\">Numbers</File>"), std::string::npos) << text;
  if (*c.importer) {
    EXPECT_NE(text.find(std::string("importer=\"") + c.importer + "\""), std::string::npos) << text;
  }
}

// With "refuse.dll" beside "B.dll" the answer is B whichever is scanned first, so the case does
// not depend on folder order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImporterChoice,
    ::testing::Values(ChoiceCase{"no_importer", {}, "x.tcfg", 0, E_FAIL, ""},
                      ChoiceCase{"one_importer", {"A.dll"}, "x.tcfg", 1, S_OK, "A"},
                      ChoiceCase{"other_kind_of_file", {"A.dll"}, "x.qvconfig", 0, E_FAIL, ""},
                      ChoiceCase{"refusing_importer_is_not_chosen", {"refuse.dll"}, "x.tcfg", 0, E_FAIL, ""},
                      ChoiceCase{"refusing_importer_beside_one_that_takes_it", {"refuse.dll", "B.dll"}, "x.tcfg", 1,
                                 S_OK, "B"},
                      ChoiceCase{"importer_without_filter_is_still_asked", {"nofilter.dll"}, "x.tcfg", 1, S_OK,
                                 "nofilter"},
                      ChoiceCase{"failing_import_is_e_fail", {"fails.dll"}, "x.tcfg", 1, E_FAIL, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImporterChoice, TwoImportersThatTakeTheFileTheFirstFoundWins) {
  fs::path folder = CaseFolder("both");
  CopyImporter(folder, "A.dll");
  CopyImporter(folder, "B.dll");
  fs::path file = WriteTcfg(folder, "Tags\n");
  CConfigImporters importers(Wide(folder.string()).c_str());
  std::u16string filter = importers.BuildFilter(kBase);
  // The filter lists importers in scan order, so it tells which one should win: "|A|" before "|B|"
  // means A has index 0.
  std::string first = filter.find(u"|A|") < filter.find(u"|B|") ? "A" : "B";
  ASSERT_EQ(importers.FindImporter(Wide(file.string()).c_str()), 1);
  EXPECT_EQ(importers.Current(), 0);
  IStream *stream = nullptr;
  ASSERT_EQ(importers.Import(Wide(file.string()).c_str(), &stream), S_OK);
  std::string text = ReadStream(stream);
  stream->Release();
  EXPECT_NE(text.find("importer=\"" + first + "\""), std::string::npos) << text;
}

TEST(ImporterChoice, NullOutPointerIsRefusedBeforeAnyImporterIsAsked) {
  fs::path folder = CaseFolder("null_out");
  CopyImporter(folder, "A.dll");
  fs::path file = WriteTcfg(folder, "Tags\n");
  CConfigImporters importers(Wide(folder.string()).c_str());
  EXPECT_EQ(importers.Import(Wide(file.string()).c_str(), nullptr), E_POINTER);
  // A.dll would take this file, so -1 shows that the null check comes before the search.
  EXPECT_EQ(importers.Current(), -1);
}

TEST(ImporterChoice, AChosenImporterIsNotAskedAgain) {
  fs::path folder = CaseFolder("chosen");
  CopyImporter(folder, "A.dll");
  fs::path file = WriteTcfg(folder, "Tags\n");
  CConfigImporters importers(Wide(folder.string()).c_str());
  ASSERT_EQ(importers.FindImporter(Wide(file.string()).c_str()), 1);
  // Import goes to the chosen importer as it is: its own failure on a missing file is the answer.
  IStream *stream = nullptr;
  EXPECT_EQ(importers.Import(Wide((folder / "y.tcfg").string()).c_str(), &stream), E_FAIL);
  // The failed import leaves the choice standing.
  EXPECT_EQ(importers.Current(), 0);
}

}  // namespace
