// Fuzz target: arbitrary bytes as a project file through "Load" (every member read, saved
// and loaded again, which must give the same project) and as the user profile document
// from which the recent-projects list is read, stored back and read again.
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/module.h>
#include <win32/menu.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "profile.h"
#include "project/projsettings.h"
#include "project/recent.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
fs::path g_folder;

void RecentRoundTrip(iProfile *profile) {
  RecentFiles list;
  list.Load(profile);
  if (list.Count() && list.GetFirst().empty()) std::abort();
  for (UINT i = 0; i < list.Count(); ++i) RecentFiles::MenuText(list.GetAt(i).c_str());
  HMENU menu = list.BuildMenu(nullptr, 0, 150, true);
  if (menu) DestroyMenu(menu);
  list.Add(u"/p/new.qvproject");
  list.Save(profile);
  if (list.Count() > RecentFiles::kDefaultMaximum) std::abort();
  RecentFiles again;
  again.Load(profile);
  if (again.Count() != list.Count()) std::abort();
  // Both counts are equal by now, so one index is in range for both lists; the order number must
  // survive as well as the path.
  for (UINT i = 0; i < list.Count(); ++i)
    if (again.GetAt(i) != list.GetAt(i) || again.OrderAt(i) != list.OrderAt(i)) std::abort();
}
// Every member the check run and scripts read, as one text.
std::u16string Describe(IDispatch *project) {
  std::u16string out;
  INT count = 0;
  if (CDispCall(project, u"ImportFiles").CallInt(&count) != S_OK) std::abort();
  for (INT i = 0; i < count; ++i) {
    String source, partner;
    CDispCall a(project, u"ImportFiles");
    a.AddInt(i);
    if (a.CallString(source) != S_OK) std::abort();  // every counted document is numbered
    CDispCall b(project, u"FilePair");
    b.AddInt(i);
    // The one result in this loop that is not checked: a failing FilePair does not end the run,
    // and whatever partner then holds goes into the text.
    b.CallString(partner);
    out += source.Text();
    out += u'|';
    out += partner.Text();
    for (const WCHAR *member : {u"SourceLCID", u"TargetLCID", u"ImportFlags", u"ImportPlugin"}) {
      CDispCall c(project, member);
      // These members are asked by the document's path, while ImportFiles and FilePair take its
      // index.
      c.AddString(source.Text());
      String value;
      if (c.CallString(value) != S_OK) std::abort();
      out += u'|';
      out += value.Text();
    }
    out += u'\n';
  }
  INT valid = 0;
  // Called just to run it on the loaded data: the answer stays out of the text and so is not
  // compared.
  CDispCall(project, u"IsProjectValid").CallInt(&valid);
  return out;
}

void ProjectRoundTrip(const std::u16string &file, const std::u16string &copy) {
  IDispatch *project = nullptr;
  if (FAILED(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)))) std::abort();
  CDispCall load(project, u"Load");
  load.AddString(file.c_str());
  INT loaded = 0;
  // Bytes that do not load as a project are an ordinary outcome and are skipped; once a load has
  // succeeded, a failing save or reload aborts.
  if (load.CallInt(&loaded) == S_OK && loaded) {
    std::u16string before = Describe(project);
    CDispCall save(project, u"Save");
    save.AddString(copy.c_str());
    INT saved = 0;
    if (save.CallInt(&saved) != S_OK || !saved) std::abort();
    IDispatch *again = nullptr;
    // A second object reads the copy, so a value lost in the file cannot be hidden by state the
    // first one still holds.
    if (FAILED(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&again)))) std::abort();
    CDispCall reload(again, u"Load");
    reload.AddString(copy.c_str());
    INT reloaded = 0;
    if (reload.CallInt(&reloaded) != S_OK || !reloaded) std::abort();
    if (std::u16string after = Describe(again); after != before) {
      std::fprintf(stderr, "loaded:\n%s\nread back:\n%s\n", qv::ToUtf8(before).c_str(), qv::ToUtf8(after).c_str());
      std::abort();
    }
    again->Release();
  }
  project->Release();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-project-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_folder = fs::path(pattern) / "profile";
  fs::create_directories(g_folder);
  g_file = qv::FromUtf8((g_folder / "QVFront.xml").string());
  // The handle is not kept or freed, so the module stays loaded for the whole run. QUORVIX_HOME is
  // set before this, so code that reads it finds the temporary folder.
  if (!LoadLibraryW(u"QVXmlDom.dll")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  // Also removes the copy saved for the previous input, so that a result depends on the current
  // bytes and not on leftover files.
  for (const auto &entry : fs::directory_iterator(g_folder, ec)) fs::remove_all(entry.path(), ec);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Load opens it.
  std::ofstream(g_folder / "QVFront.xml", std::ios::binary).write(reinterpret_cast<const char *>(data), size);
  // The copy has its own name because g_file must still hold the input bytes when the profile
  // reads them below.
  ProjectRoundTrip(g_file, qv::FromUtf8((g_folder / "copy.qvproject").string()));
  iProfile *profile = new iProfile;
  profile->SetProfileFile(g_file.c_str());
  RecentRoundTrip(profile);
  profile->Release();
  return 0;
}
