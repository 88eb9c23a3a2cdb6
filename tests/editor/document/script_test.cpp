// The document from JScript (bin/jscript.dll, the document a named item): its members over
// in-memory filters, and end to end over the demo files through the real filters with the
// segment filter, the undo stack and a save.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "document/docgroups.h"
#include "document/document.h"
#include "document/segfilter.h"
#include "fakes.h"
#include "objects/undo.h"
#include "support/fakeprofile.h"
#include "support/script_env.h"
#include "support/test_env.h"

using namespace edtest;

namespace {

namespace fs = std::filesystem;

// A host with the segment filter and the undo stack, and the script's named items: the
// document "doc", the stack "undo" (Undo, Redo: 1 on success) and "out" (Echo collects).
struct ScriptedDocument {
  // Without a given host the document has an empty module list; with one it scans the
  // binaries folder the host's profile names.
  explicit ScriptedDocument(FakeHost *given = nullptr) : host(given ? given : new FakeHost) {
    CreateSegmentFilter(&filter);
    filter->SetHost(static_cast<IHostDepends *>(host));
    host->Offer(IID_ISegmentFilter, static_cast<ISegmentFilter *>(filter));
    stack = new iUndo;
    stack->SetTarget(static_cast<IHostDepends *>(host));
    host->Offer(IID_IUndo, static_cast<IUndo *>(stack));
    CFilterModules *modules = given ? nullptr : new CFilterModules;
    CreateDocument(&doc, modules);
    if (modules) modules->Release();
    doc->SetHost(static_cast<IHostDepends *>(host));
  }
  ~ScriptedDocument() {
    doc->SetHost(nullptr);
    doc->Release();
    stack->SetTarget(nullptr);
    stack->Release();
    filter->SetHost(nullptr);
    filter->Release();
    host->Release();
  }
  // The named items; after the files are in.
  void Start(qvtest::Script &script) {
    IDispatch *dispatch = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    script.site->AddItem(u"doc", dispatch);
    dispatch->Release();
    auto *undo = new qvtest::TestObject;
    IUndo *s = stack;
    undo->Add(u"Undo", [s](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      result->vt = VT_I4;
      result->lVal = s->Undo() == S_OK;
      return S_OK;
    });
    undo->Add(u"Redo", [s](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      result->vt = VT_I4;
      result->lVal = s->Redo() == S_OK;
      return S_OK;
    });
    script.site->AddItem(u"undo", undo);
    undo->Release();
    auto *out = new qvtest::TestObject;
    std::vector<std::u16string> *lines = &echoed;
    out->Add(u"Echo", [lines](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) {
      VARIANT text;
      VariantInit(&text);
      if (!args.empty()) VariantChangeType(&text, args[0], 0, VT_BSTR);
      lines->push_back(qvtest::Text(text));
      VariantClear(&text);
      return S_OK;
    });
    script.site->AddItem(u"out", out);
    out->Release();
    for (const char16_t *name : {u"doc", u"undo", u"out"})
      ASSERT_EQ(script.engine->AddNamedItem(name, SCRIPTITEM_ISVISIBLE), S_OK);
  }
  FakeHost *host;
  iSegmentFilter *filter = nullptr;
  iUndo *stack = nullptr;
  iDocument *doc = nullptr;
  std::vector<std::u16string> echoed;
};

TEST(EditorDocumentScript, MembersOverInMemoryFiles) {
  ScriptedDocument s;
  std::vector<FakeFilter *> files = {
      new FakeFilter({FakeSegment(u"a0", u"t0"), FakeSegment(u"a1", u"t1"), FakeSegment(u"a2", u"t2")}),
      new FakeFilter({FakeSegment(u"b0", u"u0"), FakeSegment(u"b1", u"u1")})};
  s.doc->AddFileWithFilter(u"/data/one.txt", u"", nullptr, static_cast<IImportFilter *>(files[0]));
  s.doc->AddFileWithFilter(u"/data/two.txt", u"", nullptr, static_cast<IImportFilter *>(files[1]));
  s.doc->OpenFiles();
  s.doc->Rebuild();
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  s.Start(script);
  const struct {
    const char16_t *code, *result;
  } cases[] = {
      {u"doc.Load()", u"0"},
      {u"doc.FileCount + ',' + doc.SegmentCount", u"2,5"},
      {u"doc.FileName() + ',' + doc.FileName(1)", u"/data/one.txt,/data/two.txt"},
      {u"typeof doc.FileName(2)", u"undefined"},
      {u"doc.EnumSource(1) + ',' + doc.EnumTarget(4)", u"a1,u1"},
      {u"doc.EnumSource(doc.SegmentCount)", u"null"},
      {u"doc.EnumTarget(-1)", u"null"},
      {u"doc.TempSave('/data/one.txt')", u""},
      {u"doc.FileCount = 7", u"failed"},
      {u"doc.SegmentCount = 7", u"failed"},
      {u"doc.MakeBackups", u"-1"},
      {u"doc.MakeBackups = false; doc.MakeBackups", u"0"},
      {u"doc.MakeBackups = true; doc.MakeBackups", u"-1"},
      // The filters cannot save: they have no file to write, and that is no failure (every
      // file counted, as an unknown path is below).
      {u"doc.MakeBackups = false; doc.SaveAll()", u"2"},
      {u"doc.Save('/data/unknown.txt')", u"1"},  // an unknown path: nothing to save, counted
      {u"doc.ReplaceTarget(1); doc.EnumTarget(1)", u"t1"},
      {u"doc.ReplaceTarget(1, 'x'); doc.EnumTarget(1)", u"x"},
      {u"doc.ReplaceTarget(0, 'XY', 1, 0); doc.EnumTarget(0)", u"tXY0"},
      {u"doc.ReplaceTarget(5, 'no'); doc.EnumTarget(4)", u"u1"},
      {u"var d = new doc(); d.FileCount + ',' + d.SegmentCount + ',' + (d.EnumTarget(0) === null)", u"0,0,true"},
  };
  for (const auto &c : cases) EXPECT_EQ(script.EvalText(c.code), c.result) << qvtest::Utf8(c.code);

  // With the first file filtered out, ReplaceTarget still takes segment numbers of the
  // whole document: 3 is the second file's first segment though only two rows show.
  s.doc->FilesGroup()->SetChecked(0, 0, 0);
  s.doc->SetFilter(static_cast<ISegmentFilter *>(s.filter));
  EXPECT_EQ(script.EvalText(u"doc.SegmentCount"), u"2");
  EXPECT_EQ(script.EvalText(u"doc.ReplaceTarget(3, 'neu'); doc.EnumTarget(0)"), u"neu");
  EXPECT_EQ(files[1]->segments[0].target, u"neu");
  EXPECT_EQ(files[0]->segments[0].target, u"tXY0");
  EXPECT_EQ(script.EvalText(u"undo.Undo(); doc.EnumTarget(0)"), u"u0");
  for (FakeFilter *file : files) file->Release();
}

// The demo project's TTX (and XLIFF) file copied into a fresh folder, loaded through the
// filters of the binaries folder.
struct ProfileHolder {
  ProfileHolder() : profile(new qvtest::FakeProfile) {
    std::string bin = QV_BIN_DIR;
    profile->paths[u"Binaries64"] = std::u16string(bin.begin(), bin.end()) + u"/";
  }
  ~ProfileHolder() { profile->Release(); }
  FakeHost *NewHost() {
    auto *host = new FakeHost;
    host->Offer(IID_IProfileW, profile);
    return host;
  }
  qvtest::FakeProfile *profile;
};

struct DemoDocument : ProfileHolder, ScriptedDocument {
  explicit DemoDocument(const char *name, bool withXliff) : ScriptedDocument(NewHost()) {
    folder = qvtest::FreshFolder(name);
    fs::path demo = fs::path(QV_SOURCE_DIR) / "examples" / "demo";
    fs::copy_file(demo / "quickstart.html.ttx", folder / "quickstart.html.ttx");
    ttx = (folder / "quickstart.html.ttx").u16string();
    std::vector<const WCHAR *> paths = {ttx.c_str()};
    if (withXliff) {
      fs::copy_file(demo / "manual.xlf", folder / "manual.xlf");
      xlf = (folder / "manual.xlf").u16string();
      paths.push_back(xlf.c_str());
    }
    loaded = doc->LoadFiles(paths.data(), static_cast<UINT>(paths.size()), nullptr, 0);
  }
  // The first target as a fresh filter reads it from the file.
  std::u16string FirstTargetOnDisk() {
    IImportFilter *filter = nullptr;
    if (ChooseImportFilter(doc->Modules(), ttx.c_str(), u"", nullptr, IID_IImportFilter,
                           reinterpret_cast<void **>(&filter)) != S_OK)
      return u"(no filter)";
    std::u16string text = u"(not read)";
    iMallocHeap malloc;
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    if (filter->Open(ttx.c_str(), nullptr) == S_OK &&
        filter->GetSegment(0, &malloc, &source, &sourceMarks, &target, &targetMarks) == S_OK && target)
      text = target;
    for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                        static_cast<void *>(targetMarks)})
      if (block) malloc.Free(block);
    filter->Close();
    filter->Release();
    return text;
  }
  fs::path folder;
  std::u16string ttx, xlf;
  int loaded = -1;
};

TEST(EditorDocumentScript, EndToEndOverTheDemoFiles) {
  DemoDocument d("editor-document-script", true);
  ASSERT_EQ(d.loaded, 0);
  ASSERT_EQ(d.doc->FileCount(), 2u);
  const UINT ttxSegments = d.doc->File(0).end - d.doc->File(0).first;
  ASSERT_GT(ttxSegments, 0u);
  ASSERT_GT(d.doc->SegmentTotal(), ttxSegments);
  // The XLIFF file unchecked in the Files group (its item 1) and the filter applied.
  ASSERT_EQ(d.filter->SetItemState(1, 0, 0), S_OK);
  ASSERT_EQ(d.doc->SetFilter(static_cast<ISegmentFilter *>(d.filter)), S_OK);
  UINT rows = 0;
  d.doc->GetSegmentCount(&rows);
  ASSERT_EQ(rows, ttxSegments);
  for (UINT r = 0; r < rows; ++r) {
    UINT file = 9, index = 9;
    d.doc->RowToFile(r, &file, &index);
    EXPECT_EQ(file, 0u);
    EXPECT_EQ(index, r);
  }

  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  d.Start(script);
  const std::u16string old = script.EvalText(u"doc.EnumTarget(0)");
  ASSERT_NE(old, u"null");
  EXPECT_EQ(script.EvalText(u"doc.ReplaceTarget(0, 'Neu'); doc.EnumTarget(0)"), u"Neu");
  EXPECT_EQ(script.EvalText(u"undo.Undo() + ':' + doc.EnumTarget(0)"), u"1:" + old);
  EXPECT_EQ(script.EvalText(u"undo.Redo() + ':' + doc.EnumTarget(0)"), u"1:Neu");
  EXPECT_EQ(script.EvalText(u"doc.MakeBackups = false; doc.Save('" + d.ttx + u"')"), u"1");
  EXPECT_FALSE(fs::exists(d.folder / "backup.quickstart.html.ttx")) << "no backups asked for";
  EXPECT_EQ(d.FirstTargetOnDisk(), u"Neu");
  // SaveAll saves both files and answers their number.
  EXPECT_EQ(script.EvalText(u"doc.SaveAll()"), u"2");
  EXPECT_EQ(d.doc->EditCount(), 0);
  EXPECT_FALSE(fs::exists(d.folder / "backup.manual.xlf"));
}

TEST(EditorDocumentScript, AScriptFileCorrectsACopyOfTheDemoFile) {
  DemoDocument d("editor-document-script-file", false);
  ASSERT_EQ(d.loaded, 0);
  std::ifstream in(fs::path(QV_TEST_DATA) / "editor" / "replacetarget.js", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  std::u16string code(bytes.begin(), bytes.end());  // the script is ASCII
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  d.Start(script);
  ASSERT_EQ(script.Run(code), S_OK);
  for (const std::u16string &line : d.echoed) std::printf("%s\n", qvtest::Utf8(line).c_str());
  ASSERT_EQ(d.echoed.size(), 5u);
  EXPECT_EQ(d.echoed[0], u"replaced: Neu");
  EXPECT_EQ(d.echoed[2], u"same as before: true");
  EXPECT_EQ(d.echoed[3], u"final: Neu");
  EXPECT_EQ(d.echoed[4], u"saved: 1");
  EXPECT_EQ(d.FirstTargetOnDisk(), u"Neu");
  EXPECT_FALSE(fs::exists(d.folder / "backup.quickstart.html.ttx"));
}

}  // namespace
