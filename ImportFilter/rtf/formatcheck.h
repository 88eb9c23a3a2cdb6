// iFormatPlugin: the formatting check of the Word/RTF module, its second plug-in. For each
// segment of a file read by the Word/RTF filter it compares the character formatting of the
// target with that of the source (bold, italic, underline, character styles, font sizes,
// font faces and, when switched on, colour runs) and reports the runs one side lacks.
#pragma once
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "errorid/erroridtable.h"
#include "objects/alloc.h"
#include "objects/leafnode.h"
#include "objects/unk.h"
#include "reader.h"
#include "windows/proppage.h"

namespace rtffilter {

// Declares a plug-in that is both a segment check and its own settings page, so one set of options
// serves the comparison and the dialog. File-level state is held from BeginFile to EndFile, and
// the segments in between are compared through static run searches that return RANGE values. The
// class borrows the filter it informs about ignored characters but holds counted references to the
// error list and the import filter of the current file.
QV_DEFINE_GUID(CLSID_QVFormatCheck, 0x3DB444A2, 0x0FE2, 0x4B95, 0xAA, 0xB2, 0xEB, 0x60, 0xE3, 0x1F, 0x38, 0x4C);

class viQVPlugIn;
struct ITradosImport;

class iFormatPlugin final : public bUnk,
                            public IPlugIn,
                            public vLeafNode,
                            public IProcessSegments,
                            public IPersist,
                            public biPropertyPage,
                            public IPluginInfoEx {
 public:
  // The value GetOrder reports to the host.
  static constexpr LONG kOrder = 851;
  // Every option below except kColour: 0x3F covers the six other comparisons and 0x70000 the three
  // ignore options.
  static constexpr DWORD kDefaultOptions = 0x7003F;
  // These values are saved as a number in the settings and repeated in the tables of the
  // implementation, so changing one would alter the meaning of stored options. The low bits select
  // comparisons, the bits from 0x10000 up select ignored characters.
  enum : DWORD {
    kStyle = 0x1,
    kBold = 0x2,
    kItalic = 0x4,
    kUnderline = 0x8,
    kSize = 0x10,
    kFace = 0x20,
    kColour = 0x40,
    kIgnoreSpaces = 0x10000,
    kIgnoreTabs = 0x20000,
    kIgnoreReturns = 0x40000,
  };

  explicit iFormatPlugin(viQVPlugIn *filter);
  ~iFormatPlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: the last plug-in of the module ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  // Needs a preceding BeginFile whose list supplied an import filter; otherwise it returns success
  // without comparing.
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    // The qualified name is needed: a plain call would reach this override again and recurse
    // without end.
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override {
    return biPropertyPage::Extract(file, iconIndex, large, small, iconSize);
  }

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // Forgets the filter without releasing it, since no reference was taken. Later changes of the
  // options then stay within this object.
  void Detach() { filter = nullptr; }
  // Loading resets it to the defaults before reading the stored number.
  DWORD options = kDefaultOptions;
  void SendIgnoreCharacters();

  // The comparisons of one segment's tables into the list (exposed for tests).
  void Compare(ITradosImport *trados, const rtfreader::FORMATRUNS &source, const rtfreader::FORMATRUNS &target,
               int segment, IErrorList *list);

 private:
  // Mixes two units: next is a table index from which the following search continues, while first
  // and end are text positions as Position counts them, with end exclusive.
  struct RANGE {
    UINT next;
    int first, end;
    // Stands for "no run found", which the searches express by setting both positions to the
    // length of the side.
    bool Empty() const { return first == end; }
  };
  static int Position(const rtfreader::FORMATRUNS &side, UINT index);
  // The search starts at the index from, which may equal the count; the result is then empty.
  static RANGE NextFlagRun(const rtfreader::FORMATRUNS &side, UINT from, uint8_t bit);
  static RANGE NextValueRun(const rtfreader::FORMATRUNS &side, UINT from, uint32_t value, const uint32_t *array);
  // A null value leaves the value field out of the finding. The flag sourceSide decides which of
  // the two ranges is filled.
  void Report(IErrorList *list, int segment, const WCHAR *id, UINT text, bool sourceSide, const RANGE &range,
              const WCHAR *value);
  // Findings with the source identifier are source runs the target lacks, and those with the
  // target identifier are the reverse.
  void CompareFlags(IErrorList *list, int segment, const rtfreader::FORMATRUNS &s, const rtfreader::FORMATRUNS &t,
                    uint8_t bit, const WCHAR *sourceId, UINT sourceText, const WCHAR *targetId, UINT targetText);
  // kind 0 styles, 1 sizes, 2 faces.
  void CompareValues(ITradosImport *trados, IErrorList *list, int segment, const rtfreader::FORMATRUNS &a,
                     const rtfreader::FORMATRUNS &b, bool sourceSide, int kind);
  void CompareColours(IErrorList *list, int segment, const rtfreader::FORMATRUNS &s, const rtfreader::FORMATRUNS &t);

  // Not counted, and null after Detach, so it needs a test before use.
  viQVPlugIn *filter;
  // A counted reference, null outside a file.
  IErrorList *errorList = nullptr;
  // Counted as well. It is kept as plain IUnknown and asked for ITradosImport at each segment,
  // since not every import filter offers that interface.
  IUnknown *currentFilter = nullptr;
  // Passed to the import filter for the run tables, which ProcessSegment frees through it.
  iMallocHeap allocator;
  // Filled once from the identifier rows in the constructor; serves both the text lookup and the
  // listing by index.
  ErrorIdTable errorIds;
};

}  // namespace rtffilter
