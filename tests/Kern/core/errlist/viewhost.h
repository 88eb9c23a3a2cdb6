// The host of the segment-view tests: a main window with two segment displays (recording
// page writers, rich-edit stand-ins or real displays), a profile, the application's services
// for one segment (language objects, a re-check that returns marks, suggestions) and a
// language object whose classes, font and text difference the tests can predict.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include <interfaces/markup.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include "objects/unk.h"

namespace errtest {

// A language object: '{' to '}' is untranslatable text (class 0x20000), letters are words
// (0x4); its font is "Test Face" at -16; its difference marks, position by position, the
// characters of the second text that the first lacks.
class CTestLanguage final : public bUnk, public IParseTable, public IParserDelta {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **classWords, ULONG *count) override;
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD lctype, BYTE *bytes, ULONG *size) override;
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT Compare(DWORD mode, const WCHAR *text1, int length1, const WCHAR *text2, int length2, IMalloc *allocator,
                  DELTA_ITEM **items, ULONG *count) override;
  bool withFont = true;
  std::u16string face = u"Test Face";
  int compares = 0;
};

// A check plug-in as the list keeps it: it answers IProcessSegments and names its class;
// checking one segment again it hands back its source marks (E_NOTIMPL without any).
class CTestCheck final : public bUnk, public IProcessSegments, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  HRESULT GetClassID(CLSID *clsid) override;
  static const CLSID kClassId;
  std::vector<ERROR_MARK> sourceMarks;
  std::vector<uint32_t> checkedSegments;
};

// Language services whose every language object is the one given (counted).
class CTestResolver final : public bUnk, public IResolveLanguage, public IInitParser {
 public:
  explicit CTestResolver(IParseTable *language) : language(language) { language->AddRef(); }
  ~CTestResolver() override { language->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *, LCID *) override { return E_NOTIMPL; }
  HRESULT GetLanguageData(LCID, IStream **, ILogFile *) override { return E_NOTIMPL; }
  HRESULT CreateParser(LCID, IUnknown *, IParseTable **parser) override;
  IParseTable *language;
};

// What a recording page writer was told, as one text: calls in brackets, bytes as they are.
class CRecordingView final : public bUnk, public IFrameSegmentHTMLView, public IFrameSegmentDisplay,
                             public IFrameDisplayEx {
 public:
  explicit CRecordingView(bool pages) : pages(pages) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginDocument() override;
  HRESULT EndDocument() override;
  HRESULT WriteStyle(const WCHAR *text) override;
  HRESULT BeginBody() override;
  HRESULT EndBody() override;
  HRESULT WriteText(const WCHAR *text, int count) override;
  HRESULT WriteBytes(const BYTE *bytes, int count) override;
  HRESULT WriteMarkup(const WCHAR *text, int count) override;
  HRESULT SetText(const WCHAR *text) override;
  HRESULT SetRtf(const char *rtf) override;
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetHighlight(const char *rtf, LONG start, LONG end) override;

  bool pages;        // answers the page interface
  bool displayEx = false;
  bool rtfFails = false;
  std::string log;   // what was written, in order
  std::string body;  // the bytes of the last WriteBytes
  std::string style;
  std::string rtf;
  std::u16string text;
};

class CViewHost final : public bUnk, public IFrameHost, public IApplicationSelf, public IProfileW {
 public:
  CViewHost();
  ~CViewHost() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // IFrameHost: the displays below.
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT GetStatus(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override;
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override;
  HRESULT QueryBar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryPluginToolbar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }
  // IApplicationSelf
  HRESULT GetUserPlugIn(const WCHAR *, REFCLSID, IUnknown **) override { return E_NOTIMPL; }
  HRESULT ShowDocumentPage(IUnknown *, int) override { return S_OK; }
  HRESULT CheckOneSegment(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                          SEGMENT_DATA *segment, ERROR_INFO *info) override;
  HRESULT GetSuggestions(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                         SEGMENT_DATA *segment, ERROR_INFO *info, REFIID riid, void **out) override;
  HRESULT GetLanguageObject(LCID lcid, IErrorList *temp, IUnknown *resolver, IParseTable **out) override;
  // The editor opens every document when editorOpens is set; the placements shown are kept.
  HRESULT EditorCanOpen(const WCHAR *path) override {
    editorAsked.push_back(path ? path : u"");
    return editorOpens ? S_OK : S_FALSE;
  }
  HRESULT ShowEditor(int placement) override {
    editorShown.push_back(placement);
    return S_OK;
  }
  bool editorOpens = false;
  std::vector<std::u16string> editorAsked;
  std::vector<int> editorShown;
  // IProfileW: the option word and the plug-ins' colours.
  HRESULT GetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override;
  HRESULT GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) override;

  // The displays: recording ones unless others are put in (counted references).
  void SetDisplays(IUnknown *source, IUnknown *target);
  CRecordingView *source;
  CRecordingView *target;
  IUnknown *sourceDisplay = nullptr;
  IUnknown *targetDisplay = nullptr;
  CTestLanguage *language;
  bool languages = true;
  std::map<DWORD, DWORD> values;      // profile values; none: the default option word
  std::map<std::u16string, DWORD> colours;  // by class identifier text
  std::vector<ERROR_MARK> sourceMarks, targetMarks;
  bool recheckFails = false;
  int rechecks = 0;
  std::vector<std::u16string> suggestions;
  std::vector<int> recheckSegments;  // the segment index of each re-check
  // When set (counted), the application's services come from this object and the host
  // answers IResolveLanguage with the resolver.
  IUnknown *application = nullptr;
  IUnknown *resolver = nullptr;
};

// The editor's markup site: every key it is told, as "file:segment:occurrence".
class CTestSite final : public bUnk, public IBilingualMarkupSite {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT ShowFinding(const MARKUP_KEY *key) override;
  std::vector<std::u16string> told;
};

std::string Utf8(const std::u16string &text);
// The bytes of a file, empty when it cannot be read.
std::string FileText(const std::u16string &path);

}  // namespace errtest
