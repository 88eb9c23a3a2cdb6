// The terminology relations plug-in: its context as the terminology check drives it (with
// record sets of the CSV source), its scripting, the debug viewer channel, the log entry
// and the relation file.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/logfile.h>
#include <win32/wstring.h>
#include "debugview.h"
#include "linkstest.h"
#include "termlinks.h"
#include "filters.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "source.h"
#include "support/test_env.h"
#include "QVTermCheck/termcontext.h"
#include "support/fakeprofile.h"
#include <win32/qvtest.h>

namespace {
namespace fs = std::filesystem;
using namespace linkstest;

// Offers no module path for any index.
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

// CSV text: the rows joined by ';', each line ended by CR LF.
void WriteCsv(const fs::path &path, const Rows &rows) {
  std::string text;
  for (const auto &row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) text += ';';
      // Each character is cut to one byte and nothing is quoted, so cells must be plain ASCII
      // without semicolons or line breaks.
      for (WCHAR ch : row[c]) text += char(ch);
    }
    text += "\r\n";
  }
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // caller opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// The count is read from what Release returns, so the object's reference count is the same
// afterwards.
ULONG RefCount(IUnknown *object) {
  object->AddRef();
  return object->Release();
}

std::u16string U16(const fs::path &path) { return qv::FromUtf8(path.string()); }

// A record set of a CSV file, as the CSV source hands it out.
IRecordSetQV *RecordSetOf(const fs::path &file) {
  // The source starts with one reference of its own. A successful query adds the one the caller
  // receives, and the Release below then drops the first. If the connection fails, that Release
  // gives up the source and the caller gets null.
  auto *source = new iExchangeCSV;
  IRecordSetQV *records = nullptr;
  if (source->SetConnection(U16(file).c_str()) == S_OK)
    source->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records));
  source->Release();
  return records;
}

// Each test has a fresh plug-in and a fresh check, while the two record sets are shared by the
// whole suite. A test must therefore leave their reference counts as it found them.
class TermLinks : public ::testing::Test {
 protected:
  // The CSV source's record sets are opened once: opening and closing a source is slow.
  static void SetUpTestSuite() {
    // The candidates are set before the first source is created.
    SetCsvModuleCandidates(&NoModule);
    const fs::path fixtures = qvtest::FreshFolder("termlinks-fixtures");
    WriteCsv(fixtures / "terms.csv", DemoTerms());
    WriteCsv(fixtures / "relations.csv", DemoRelations());
    sharedTerms = RecordSetOf(fixtures / "terms.csv");
    sharedRelations = RecordSetOf(fixtures / "relations.csv");
  }
  static void TearDownTestSuite() {
    if (sharedTerms) sharedTerms->Release();
    if (sharedRelations) sharedRelations->Release();
    sharedTerms = sharedRelations = nullptr;
  }
  void SetUp() override {
    folder = qvtest::FreshFolder("termlinks");
    links = new iQVTermLinks;
    // The interface is a second reference to the same object, so TearDown has two to release.
    links->QueryInterface(IID_ITerminologyContext, reinterpret_cast<void **>(&context));
  }
  void TearDown() override {
    context->Release();
    links->Release();
  }
  // Both record sets handed over as the terminology check does.
  void AttachDemo() {
    // A failed ASSERT in a helper leaves only the helper; the test that called it carries on.
    ASSERT_TRUE(sharedTerms && sharedRelations);
    check.Attach(context, 1033, 1031, sharedTerms, sharedRelations);
  }
  // The check's choice for "backup files" after the segment's source terms.
  HRESULT ChooseFor(const std::vector<const WCHAR *> &sourceTerms, ULONG *choice) {
    // The order follows a segment's course: clear the last one, collect the source terms, send
    // them, then add the candidates and ask. The candidates get the numbers 10 and 11 but are
    // chosen by position, so position 1 means number 11, "Sicherungsdateien".
    check.Reset(false);
    for (const WCHAR *term : sourceTerms) check.AddFound(term);
    check.SendFound();
    check.AddCandidate(u"Backup-Dateien", 10);
    check.AddCandidate(u"Sicherungsdateien", 11);
    return check.Choose(choice);
  }
  VARIANT Invoke(const WCHAR *member, std::vector<VARIANT> arguments) {
    BSTR name = SysAllocString(member);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(links->GetDispID(name, 0, &id), S_OK);
    SysFreeString(name);
    // DISPPARAMS holds its arguments last to first, so the list written in reading order is turned
    // round.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, UINT(arguments.size()), 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(links->InvokeEx(id, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    return result;
  }
  // No reference is added: the object must outlive the call, and the variant must not be cleared,
  // as that would release a reference it does not own.
  static VARIANT Object(IDispatch *object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
  }
  // As with Object, the reference is only borrowed, here under the type VT_UNKNOWN.
  static VARIANT Unknown(IUnknown *object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    return v;
  }
  static inline IRecordSetQV *sharedTerms = nullptr, *sharedRelations = nullptr;
  fs::path folder;
  iQVTermLinks *links = nullptr;
  ITerminologyContext *context = nullptr;
  CTermContext check;
};

// End to end: the concept of the segment's source term decides between the two renderings.
TEST_F(TermLinks, TheCandidateRelatedToTheSegmentsConceptsIsChosen) {
  AttachDemo();
  // Each of the two relations gives one joined row.
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  EXPECT_EQ(links->HeldSources(), 0);
  // The start value is no valid position, so a choice that was not written would show. "drive"
  // belongs to entry 1, which relates to entry 2, and there the German term is
  // "Sicherungsdateien", the candidate at position 1. "Backup-Dateien" belongs to entry 3, which
  // has no relation.
  ULONG choice = 99;
  // The check sends every source term of the segment: the term judged among them.
  EXPECT_EQ(ChooseFor({u"drive", u"backup files"}, &choice), S_OK);
  EXPECT_EQ(choice, 1u);  // Sicherungsdateien
  // This is the candidate's number from AddCandidate, not its position.
  check.Taken(11);
  EXPECT_EQ(links->AccumulatedContext().Count(), 2u);  // the accepted concept remembered
  // A segment without related source terms: the accumulated context answers.
  EXPECT_EQ(ChooseFor({u"house"}, &choice), S_OK);
  EXPECT_EQ(choice, 1u);
  // A new file: the remembered context is gone and nothing decides.
  AttachDemo();
  // The segment is the one answered just above; only the remembered context is missing, so the
  // earlier answer must have come from there.
  EXPECT_EQ(ChooseFor({u"house"}, &choice), S_FALSE);
  EXPECT_EQ(ChooseFor({}, &choice), S_FALSE);
}

TEST_F(TermLinks, LoadingWaitsForBothSidesAndReleasesThem) {
  IRecordSetQV *terms = sharedTerms, *relations = sharedRelations;
  // The test holds references of its own, so the counts it compares and the later calls do not
  // depend on the fixture's.
  terms->AddRef();
  relations->AddRef();
  const ULONG before = RefCount(terms);
  // Although both record sets are passed, only one is held and nothing is loaded yet. The load
  // starts when SetSecondSource brings the other side.
  EXPECT_EQ(context->SetSources(terms, relations), S_OK);
  EXPECT_EQ(links->HeldSources(), 1);
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  EXPECT_EQ(RefCount(terms), before + 1);  // the plug-in's reference
  EXPECT_EQ(context->SetSecondSource(relations), S_OK);
  EXPECT_EQ(links->HeldSources(), 0);
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  EXPECT_EQ(RefCount(terms), before);
  // New languages release what is held.
  context->SetSources(terms, nullptr);
  EXPECT_EQ(links->HeldSources(), 1);
  context->SetLocales(1033, 1031);
  EXPECT_EQ(links->HeldSources(), 0);
  // Grids on both sides empty the tables and load nothing.
  ITableDataW *grid = nullptr, *grid2 = nullptr;
  ASSERT_EQ(terms->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&grid)), S_OK);
  ASSERT_EQ(relations->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&grid2)), S_OK);
  // The first grid leaves the loaded rows as they are; the tables are emptied when the second side
  // arrives.
  VARIANT a = Invoke(u"TermList", {Unknown(grid)});
  EXPECT_EQ(a.vt, VT_BOOL);
  EXPECT_EQ(a.boolVal, VARIANT_TRUE);
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  Invoke(u"Relations", {Unknown(grid2)});
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  EXPECT_EQ(links->Tables().Terms().Height(), 0u);
  EXPECT_EQ(links->HeldSources(), 0);
  grid->Release();
  grid2->Release();
  terms->Release();
  relations->Release();
}

TEST_F(TermLinks, ResetAndArgumentChecks) {
  AttachDemo();
  ULONG choice = 0;
  ASSERT_EQ(ChooseFor({u"drive", u"backup files"}, &choice), S_OK);
  check.Taken(11);
  ASSERT_EQ(links->AccumulatedContext().Count(), 2u);
  // Attached with 1 and Reserved both answer 1413 and must leave the remembered context alone; the
  // count is checked between them and the real reset with 0.
  EXPECT_EQ(context->Attached(1), 1413);
  EXPECT_EQ(context->Reserved(), 1413);
  EXPECT_EQ(links->AccumulatedContext().Count(), 2u);
  EXPECT_EQ(context->Attached(0), S_OK);
  // An empty context still counts one node. The accepted concept was the second, so the count
  // falls from 2 to 1.
  EXPECT_EQ(links->AccumulatedContext().Count(), 1u);

  const WCHAR *candidates[] = {u"Backup-Dateien", u"Sicherungsdateien"};
  ULONG index = 7;
  // A count of 0 is refused even with a good pointer, and a null pointer is refused with a good
  // count, so the two checks are told apart by their codes.
  EXPECT_EQ(context->Choose(candidates, 0, &index), E_INVALIDARG);
  EXPECT_EQ(context->Choose(nullptr, 2, &index), E_POINTER);
  EXPECT_EQ(context->Choose(candidates, 2, nullptr), E_POINTER);
  // With two candidates the valid positions are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(context->Taken(candidates, 2, 2), E_INVALIDARG);
  EXPECT_EQ(context->Taken(nullptr, 2, 0), E_POINTER);
  EXPECT_EQ(context->SetSourceTerms(nullptr, 0), E_POINTER);
  EXPECT_EQ(context->SetSourceText(u"x", nullptr, 1), E_NOTIMPL);
  // Not a candidate of the tree's entries.
  const WCHAR *other[] = {u"Sonstiges"};
  EXPECT_EQ(context->Taken(other, 1, 0), E_FAIL);
  // Empty tables: nothing to decide by, a failure (the check then reports the term as found
  // rather than asking for a context check).
  links->Tables().Clear();
  EXPECT_EQ(context->Choose(candidates, 2, &index), E_FAIL);
}

TEST_F(TermLinks, ScriptMembers) {
  VARIANT language;
  VariantInit(&language);
  language.vt = VT_I4;
  language.lVal = 1033;
  // The language goes in as a signed VT_I4, and the member answers with the value as VT_UI4.
  VARIANT r = Invoke(u"SourceLang", {language});
  EXPECT_EQ(r.vt, VT_UI4);
  EXPECT_EQ(r.ulVal, 1033u);
  language.lVal = 1031;
  Invoke(u"TargetLang", {language});
  EXPECT_EQ(links->TargetLanguage(), 1031u);
  // The joined rows are handed over ready made, with the same two relations DemoRelations
  // describes. The first row holds only titles, so its single letters do not count as data.
  auto *full = new CTextTable({{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"},
                               {u"1", u"1", u"2", u"drive", u"backup files", u"1033", u"1033", u"", u""},
                               {u"2", u"4", u"1", u"Sicherungsdateien", u"Laufwerk", u"1031", u"1031", u"", u""}});
  // The cast selects the base through which the object is passed as IUnknown.
  r = Invoke(u"FullRelations", {Unknown(static_cast<ITableTextSource *>(full))});
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  full->Release();
  auto *sourceTerms = new CScriptArray({u"drive"});
  Invoke(u"SourceTerms", {Object(sourceTerms)});
  sourceTerms->Release();
  auto *candidates = new CScriptArray({u"Backup-Dateien", u"Sicherungsdateien"});
  r = Invoke(u"TargetTerms", {Object(candidates)});
  EXPECT_EQ(r.vt, VT_UI4);
  // The script gets the position of the chosen text in its own array, counted from 0.
  EXPECT_EQ(r.ulVal, 1u);
  // With no candidates there is no position to return, so the answer is null rather than 0, which
  // would mean the first candidate.
  auto *none = new CScriptArray({});
  r = Invoke(u"TargetTerms", {Object(none)});
  EXPECT_EQ(r.vt, VT_NULL);
  none->Release();
  VARIANT zero;
  VariantInit(&zero);
  zero.vt = VT_I4;
  Invoke(u"Reset", {zero});
  // The segment's terms are emptied in addition to the reset. With both contexts empty, the same
  // candidates that were decided before now give null.
  auto *empty = new CScriptArray({});
  Invoke(u"SourceTerms", {Object(empty)});
  empty->Release();
  r = Invoke(u"TargetTerms", {Object(candidates)});
  EXPECT_EQ(r.vt, VT_NULL);
  // The candidates are used for two calls, so they are released only after the second.
  candidates->Release();
  EXPECT_EQ(Invoke(u"ContextTree", {}).vt, VT_NULL);
}

// The trees keep their own texts: a reload (or a script's FullRelations) frees the tables'
// texts, and the remembered context still reads and decides.
TEST_F(TermLinks, TheAccumulatedContextOutlivesAReload) {
  AttachDemo();
  ULONG choice = 0;
  ASSERT_EQ(ChooseFor({u"drive", u"backup files"}, &choice), S_OK);
  check.Taken(11);
  LoadText(links->Tables(), DemoTerms(), DemoRelations());  // the same data, new storage
  // Only title rows are loaded, so no term or relation is left in the tables that the trees could
  // still be reading from.
  LoadText(links->Tables(), {DemoTerms()[0]}, {RelationTitles()});
  ASSERT_EQ(links->AccumulatedContext().Count(), 2u);
  // Node 0 is there even in an empty context, so the first remembered text is at 1.
  EXPECT_EQ(std::u16string(links->AccumulatedContext().Node(1).data.text), u"backup files");
  EXPECT_EQ(std::u16string(links->SourceContext().Node(1).data.text), u"drive");
  // The tables are filled again because Choose fails on empty ones, whatever the context
  // remembers.
  LoadText(links->Tables(), DemoTerms(), DemoRelations());
  const WCHAR *none[] = {u"house"};
  // "house" is not in the term base, so the decision can come only from the accumulated context.
  context->SetSourceTerms(none, 1);
  const WCHAR *candidates[] = {u"Backup-Dateien", u"Sicherungsdateien"};
  ULONG index = 0;
  EXPECT_EQ(context->Choose(candidates, 2, &index), S_OK);
  EXPECT_EQ(index, 1u);
}

// ---- the log entry ----

class CFakeLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // The text is taken by its count and not up to a terminating zero. Pieces are joined, so an
    // entry may arrive in one write or several, while the level of each write is kept.
    levels.push_back(level);
    written += std::u16string(text, size_t(count));
    return S_OK;
  }
  std::vector<DWORD> levels;
  std::u16string written;
};

TEST_F(TermLinks, EachLoadWritesOneDebugEntryToTheLog) {
  auto *log = new CFakeLog;
  // The log must be in place before the load that writes to it.
  links->SetHost(static_cast<ILogFile *>(log));
  AttachDemo();
  // The number is that of the joined rows, 2 for the demo data.
  EXPECT_EQ(log->written, u"Debug: FetchRelations = 2\r\n");
  // Without this check the loop below would pass when nothing was written at all.
  ASSERT_FALSE(log->levels.empty());
  for (DWORD level : log->levels) EXPECT_EQ(level, 100u);
  // The plug-in lets go of the host before the test gives up its own reference.
  links->SetHost(nullptr);
  log->Release();
}

// ---- the debug viewer ----

class CFakeBuffer final : public bDispatch, public ISequentialStream {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ISequentialStream)) {
      *ppv = static_cast<ISequentialStream *>(this);
      AddRef();
      return S_OK;
    }
    return bDispatch::QueryInterface(riid, ppv);
  }
  // Both base classes declare these methods; forwarding them keeps one reference count for the
  // object, whichever interface it is used through.
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    const std::u16string n(name);
    if (n != u"CurrentStyle" && n != u"CurrentArea") return DISP_E_UNKNOWNNAME;
    *id = n == u"CurrentStyle" ? 100 : 101;
    return S_OK;
  }
  HRESULT InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   IServiceProvider *) override {
    // Only a property put with exactly one value is accepted.
    if (!(flags & DISPATCH_PROPERTYPUT) || !params || params->cArgs != 1) return E_FAIL;
    const VARIANT &v = params->rgvarg[0];
    // The text records the type as well as the value: a string is kept as it is, the integer 0
    // becomes "<0>", and any other value "?". An empty string can thus be told from the integer 0.
    std::u16string value = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : v.vt == VT_I4 && v.lVal == 0 ? u"<0>" : u"?";
    puts.push_back((id == 100 ? u"style=" : u"area=") + value);
    return S_OK;
  }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG size, ULONG *written) override {
    // The size is in bytes and a character takes two, so 28 bytes add 14 characters.
    text.append(static_cast<const WCHAR *>(data), size / 2);
    if (written) *written = size;
    return S_OK;
  }
  std::u16string text;
  std::vector<std::u16string> puts;
};

class CFakeViewer final : public bDispatch {
 public:
  explicit CFakeViewer(IDispatch *buffer) : buffer(buffer) {}
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    if (std::u16string(name) != u"Buffer") return DISP_E_UNKNOWNNAME;
    *id = 100;
    return S_OK;
  }
  HRESULT InvokeEx(DISPID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, IServiceProvider *) override {
    // A returned object carries a reference for the caller. Without a buffer the call still
    // succeeds but gives the integer 5, so the caller has to check the type and not just the
    // result code.
    if (buffer) {
      buffer->AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = buffer;
    } else {
      result->vt = VT_I4;
      result->lVal = 5;
    }
    return S_OK;
  }
  // A plain pointer without a reference: the test must keep the buffer alive for as long as the
  // viewer can be asked for it.
  IDispatch *buffer;
};

// Adds a registered viewer to the fixture. The channel is shared by the whole process, so each
// test has to disconnect it at its end, or the next one would start with a viewer held.
class Viewer : public TermLinks {
 protected:
  void Register(IDispatch *bufferObject) {
    viewer = new CFakeViewer(bufferObject);
    // The object is entered in the running object table, where it can be found by its class
    // identifier. This must come before Connect, which looks for it. Flag 0 makes a strong
    // registration, which holds its own reference until revoked.
    ASSERT_EQ(RegisterActiveObject(viewer->AsDispatch(), CLSID_QVTermLinksViewer, 0, &cookie), S_OK);
    DebugViewer().Connect();
  }
  void TearDown() override {
    // The channel lets go first, then the registration, then the test's own reference; the plug-in
    // goes last. The two checks cover tests that registered no viewer.
    DebugViewer().Disconnect();
    if (cookie) RevokeActiveObject(cookie, nullptr);
    if (viewer) viewer->Release();
    TermLinks::TearDown();
  }
  CFakeViewer *viewer = nullptr;
  DWORD cookie = 0;
};

TEST_F(Viewer, LinesAndStylesArrive) {
  auto *buffer = new CFakeBuffer;
  Register(buffer->AsDispatch());
  EXPECT_TRUE(DebugViewer().Connected());
  AttachDemo();
  ULONG choice = 0;
  ASSERT_EQ(ChooseFor({u"drive"}, &choice), S_OK);
  const std::u16string &text = buffer->text;
  // Each line is searched for anywhere in the text, so neither the order nor further lines matter.
  for (const WCHAR *line : {u"SetLanguages: 1033, 1031 \r\n", u"JoinTables: full\r\n", u"WantDecision\r\n",
                            u"  Sicherungsdateien\r\n", u"_TargetContext\r\n", u"_SourceContext\r\n",
                            u"BestMatchOfItems = Sicherungsdateien\r\n"})
    EXPECT_NE(text.find(line), std::u16string::npos) << qv::ToUtf8(line);
  auto has = [&](const WCHAR *put) { return std::find(buffer->puts.begin(), buffer->puts.end(), put) != buffer->puts.end(); };
  EXPECT_TRUE(has(u"style=head"));
  EXPECT_TRUE(has(u"style=success"));
  EXPECT_TRUE(has(u"style=<0>"));  // the default style is the integer 0
  EXPECT_TRUE(has(u"area=table"));
  EXPECT_TRUE(has(u"area=normal"));
  buffer->Release();
}

TEST_F(Viewer, AViewerWithoutABufferIsKeptButSilent) {
  // The viewer answers the request for its buffer with an integer, so it is found and held while
  // there is nothing to write to. The choice below must work all the same.
  Register(nullptr);
  EXPECT_TRUE(DebugViewer().IsViewerHeld());
  EXPECT_FALSE(DebugViewer().Connected());
  AttachDemo();
  ULONG choice = 0;
  EXPECT_EQ(ChooseFor({u"drive"}, &choice), S_OK);
}

TEST_F(Viewer, NoViewerNoChannel) {
  // Nothing was registered, so the connection finds no viewer and loading and choosing run without
  // a channel.
  DebugViewer().Connect();
  EXPECT_FALSE(DebugViewer().IsViewerHeld());
  AttachDemo();
  ULONG choice = 0;
  EXPECT_EQ(ChooseFor({u"drive"}, &choice), S_OK);
}

// ---- the relation file ----

TEST_F(TermLinks, TheRelationFileFillsTheFullTable) {
  const fs::path file = folder / "links.csv";
  WriteCsv(file, {{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"},
                  {u"1", u"1", u"2", u"drive", u"backup files", u"1033", u"1033", u"", u""},
                  {u"2", u"4", u"1", u"Sicherungsdateien", u"Laufwerk", u"1031", u"1031", u"", u""}});
  links->SetRelationFile(U16(file).c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  EXPECT_EQ(links->RelationFile(), U16(file));
  // The same path again changes nothing (not even a reload).
  links->Tables().Clear();
  links->SetRelationFile(U16(file).c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  // The empty path in between makes the next one count as a change, so the file is read again.
  links->SetRelationFile(u"");
  links->SetRelationFile(U16(file).c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  // A missing file empties the tables.
  links->SetRelationFile(U16(folder / "missing.csv").c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  // Data from the check empties the path.
  links->SetRelationFile(U16(file).c_str());
  AttachDemo();
  EXPECT_EQ(links->RelationFile(), u"");
}

// The page in its window: the path in the edit, the file's table in the view made in place
// of the placeholder; the same path again changes nothing, a missing file empties the tables.
TEST_F(TermLinks, ThePageInItsWindow) {
  // The module is loaded once for the process and stays loaded, as the texts are bound to it.
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVTermLinks.dll").c_str());
  ASSERT_NE(module, nullptr);
  TermLinksTexts().Bind(module);
  SetLearnBinariesFolder(qv::FromUtf8(QV_BIN_DIR).c_str());
  const fs::path file = folder / "links.csv";
  WriteCsv(file, {{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"},
                  {u"1", u"1", u"2", u"drive", u"backup files", u"1033", u"1033", u"", u""},
                  {u"2", u"4", u"1", u"Sicherungsdateien", u"Laufwerk", u"1031", u"1031", u"", u""}});
  // The path is set before the page exists, so the checks below show that creating the page fills
  // the edit and builds the view.
  links->SetRelationFile(U16(file).c_str());
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(links->Create(parent));
  HWND page = links->PageWindow();
  ASSERT_NE(page, nullptr);
  WCHAR text[1024] = {};
  GetDlgItemTextW(page, 101, text, 1024);
  EXPECT_EQ(std::u16string(text), U16(file));
  EXPECT_EQ(GetDlgItem(page, 201), nullptr);  // the view stands in the placeholder's place
  WCHAR title[64] = {};
  // The title's length is returned without the terminating zero: 11 letters, a space and 9 letters
  // make 21.
  EXPECT_EQ(links->GetTitle(title, 64, nullptr), 21);
  EXPECT_EQ(std::u16string(title), u"Terminology relations");
  EXPECT_EQ(links->Tables().Full().Height(), 2u);
  links->Tables().Clear();
  links->SetRelationFile(U16(file).c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  links->SetRelationFile(U16(folder / "missing.csv").c_str());
  EXPECT_EQ(links->Tables().Full().Height(), 0u);
  // The controls are filled explicitly here, after the path was changed from outside the page.
  links->FillControls(page);
  GetDlgItemTextW(page, 101, text, 1024);
  EXPECT_EQ(std::u16string(text), U16(folder / "missing.csv"));
  // The page answers the command-state query of the path's edit, as any walk over the
  // page's controls (the frame's too) sends it: filling and reading the path.
  struct CWalk : vUIwnd {
  } walk;
  HWND edit = GetDlgItem(page, 101);
  SetWindowTextW(edit, u"typed.csv");
  // Flag 0 reads the edit into the plug-in, so the typed text becomes the path. With CMDUI_WRITE,
  // further down, the direction is reversed and the edit is filled from the path.
  walk.UpdateCommand(page, edit, 0);
  EXPECT_EQ(links->RelationFile(), u"typed.csv");
  // The path now differs from the typed text, so the edit can show the new one only if the second
  // query really writes it.
  links->SetRelationFile(U16(folder / "missing.csv").c_str());
  walk.UpdateCommand(page, edit, CMDUI_WRITE);
  GetDlgItemTextW(page, 101, text, 1024);
  EXPECT_EQ(std::u16string(text), U16(folder / "missing.csv"));
  // The page is destroyed before the parent it stands in.
  DestroyWindow(page);
  DestroyWindow(parent);
  // The folder is a setting outside the fixture, so it is put back for the tests that follow.
  SetLearnBinariesFolder(nullptr);
}

// The page's "..." button: the dialog opens in the folder remembered for this module (a
// bare name is found there), the chosen file becomes the relation file and its folder is
// remembered under the module's class identifier.
TEST_F(TermLinks, TheFileDialogUsesAndKeepsTheRememberedFolder) {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVTermLinks.dll").c_str());
  ASSERT_NE(module, nullptr);
  TermLinksTexts().Bind(module);
  SetLearnBinariesFolder(qv::FromUtf8(QV_BIN_DIR).c_str());
  const Rows rows = {{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"},
                     {u"1", u"1", u"2", u"drive", u"backup files", u"1033", u"1033", u"", u""}};
  fs::create_directories(folder / "recent");
  fs::create_directories(folder / "other");
  WriteCsv(folder / "recent" / "kept.csv", rows);
  WriteCsv(folder / "other" / "links.csv", rows);
  auto *profile = new qvtest::FakeProfile;
  // The profile switches on the remembering of folders, and the entry below gives this module's
  // key the folder "recent" to start from.
  profile->values[QVPROF_APPOPTIONS] = QVOPT_REMEMBERFOLDERS;
  const std::u16string key = u"{F26681AE-4E6C-E2E5-830F-0EABCF803662}";
  profile->strings[{u"RecentPath", key}] = U16(folder / "recent");
  // The host must be set before the button is pressed, because the remembered folder is read from
  // it.
  links->SetHost(profile);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(links->Create(parent));
  HWND page = links->PageWindow();
  ASSERT_NE(page, nullptr);
  // Sends the page the same message a click on button 102 would cause.
  auto browse = [page]() {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 102)));
  };
  // The answer is queued before the click, since the dialog runs inside that call and nobody could
  // answer it afterwards.
  qvtest::ui::QueueFileDialogAnswer(u"kept.csv");
  browse();
  EXPECT_EQ(links->RelationFile(), U16(folder / "recent" / "kept.csv"));
  EXPECT_EQ(links->Tables().Full().Height(), 2u);  // one row, padded to two by the file's table
  // This answer is a full path in another folder, so it does not depend on the remembered one, and
  // the remembered folder has to move with it.
  qvtest::ui::QueueFileDialogAnswer(U16(folder / "other" / "links.csv"));
  browse();
  EXPECT_EQ(links->RelationFile(), U16(folder / "other" / "links.csv"));
  WCHAR text[1024] = {};
  GetDlgItemTextW(page, 101, text, 1024);
  EXPECT_EQ(std::u16string(text), U16(folder / "other" / "links.csv"));
  EXPECT_EQ(profile->String(u"RecentPath", key), U16(folder / "other"));
  // Cancelled: the file and the remembered folder stay.
  qvtest::ui::QueueFileDialogAnswer(U16(folder / "recent" / "kept.csv"), IDCANCEL);
  browse();
  EXPECT_EQ(links->RelationFile(), U16(folder / "other" / "links.csv"));
  EXPECT_EQ(profile->String(u"RecentPath", key), U16(folder / "other"));
  qvtest::ui::ClearCommonDialogAnswers();
  DestroyWindow(page);
  DestroyWindow(parent);
  // The plug-in drops the profile before the test releases its own reference.
  links->SetHost(nullptr);
  profile->Release();
  SetLearnBinariesFolder(nullptr);
}

}  // namespace
