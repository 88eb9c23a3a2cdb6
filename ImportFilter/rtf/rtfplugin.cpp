// The Word/RTF filter: scoring, opening (through Word for Word documents), texts, match
// values, the formatting check's questions, conversions, findings and settings.
#include "rtfplugin.h"

#include <cstring>
#include <new>
#include <interfaces/progress.h>
#include "automation/dispargs.h"
#include "formatcheck.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "pluginshell/settingsstring.h"
#include "rtfpage.h"
#include "settings/xmlexchange.h"
#include "streams/streamfile.h"

namespace rtffilter {

// The function-local static is built on first use, so the plug-in's constructor can already pass
// its address to its base class, and every text lookup here shares one module.
bMultiLangModule &RtfTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *RtfText(UINT number) { return RtfTexts().GetString(number, u""); }

namespace {

// Each row pairs a finding's id with the number of its text; GetErrorText looks the id up here and
// loads the text by that number.
const ERRORID_ROW kFilterRows[] = {{u"2.2", 1002}, {u"2.2.2.2", 1041}};

// Lets the reader poll the host's progress object during a parse. S_FALSE from QueryCancel counts
// as a cancel, and a null progress never cancels. The pointer is borrowed without AddRef, so the
// object must not outlive the call that supplied the progress.
class CProgressCancel final : public rtfreader::vCancelTest {
 public:
  explicit CProgressCancel(IProgress *progress) : progress(progress) {}
  bool Cancelled() override { return progress && progress->QueryCancel() == S_FALSE; }

 private:
  IProgress *progress;
};

bool IsWordExtension(const std::u16string &ext) { return SameLatinNoCase(ext, "DOC") || IsWordDocumentType(ext.c_str()); }

}  // namespace

// The reader sends its findings back through AddFinding. The page and the format check are given a
// plain pointer to this filter, and both are held by a reference that the destructor gives back.
iQVPlugIn::iQVPlugIn() : bQVImportPlugin(u"qvtrad2", &RtfTexts()), errorIds(kFilterRows) {
  reader.SetFindings(this);
  page = new CResultPage(this);
  formatCheck = new iFormatPlugin(this);
}

iQVPlugIn::~iQVPlugIn() {
  // Close must run while the page is still attached, because it ends the Word session through the
  // page. The error list goes last, so findings raised by a reread during Close can still be
  // delivered.
  Close();
  if (formatCheck) {
    // Others may still hold a reference to the format check or the page after this release.
    // Detaching first cuts their way back to a filter that is about to vanish.
    formatCheck->Detach();
    formatCheck->Release();
    formatCheck = nullptr;
  }
  if (page) {
    page->Detach();
    page->Release();
    page = nullptr;
  }
  ReleaseAndNull(errorList);
}

// The base class answers first, and only ids it refuses are matched here. Both plug-in info ids
// get the same IPluginInfoEx pointer. An unknown id leaves *ppv null, and a match found here is
// counted before it is returned.
HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (SUCCEEDED(bQVImportPlugin::QueryInterface(riid, ppv))) return S_OK;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_ITradosImport))
    part = static_cast<ITradosImport *>(this);
  else if (IsEqualGuid(riid, IID_IImportSegmentInfo))
    part = static_cast<IImportSegmentInfo *>(this);
  else if (IsEqualGuid(riid, IID_IImportConvert))
    part = static_cast<IImportConvert *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  if (!part) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVRtfFilter;
  return S_OK;
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVPlugIn::SetHost(IUnknown *host) {
  return Guarded([&] { return bQVImportPlugin::SetHost(host); });
}

// Chains the formatting check behind this filter as the next node. The caller receives its own
// reference and must release it.
HRESULT iQVPlugIn::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = formatCheck ? static_cast<INode *>(formatCheck) : nullptr;
  if (!*node) return E_NOINTERFACE;
  (*node)->AddRef();
  return S_OK;
}

// Asks the host's IHostDepends for the report first and falls back to querying the host itself.
// The result is null if neither offers one; otherwise the caller owns the reference and must
// release it.
IErrorListReport *iQVPlugIn::QueryReport() {
  IUnknown *host = Host();
  if (!host) return nullptr;
  IErrorListReport *report = nullptr;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    if (FAILED(depends->QueryHostInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report)))) report = nullptr;
    depends->Release();
  }
  if (!report && FAILED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))))
    report = nullptr;
  return report;
}

// ---- IImportFilter ----------------------------------------------------------------------

HRESULT iQVPlugIn::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (!path) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    std::u16string ext = ExtensionOf(path);
    if (SameLatinNoCase(ext, "RTF")) {
      if (!IsRtfFile(path)) return S_FALSE;
      *score = 1;
      return S_OK;
    }
    if (IsWordExtension(ext)) {
      *score = 1;
      return S_OK;
    }
    return S_FALSE;
  });
}

HRESULT iQVPlugIn::BeginProcessing(IUnknown *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    // The previous list is dropped before the new one is checked, so a null list ends with no list
    // at all and AddFinding then discards what it is given.
    ReleaseAndNull(errorList);
    if (page) page->ClearTexts();
    if (!list) return E_POINTER;
    return list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
  });
}

// Called by the reader for what it finds. The file named in the entry is fileBeingRead, so whoever
// triggers findings has to set that first, as ReadRtf and the repeated open in Open do.
void iQVPlugIn::AddFinding(const rtfreader::TRADOS_FINDING &finding) {
  if (!errorList) return;
  ERROR_INFO info{};
  rtfreader::FillFindingInfo(info, RtfText(finding.typeText), RtfText(finding.messageText), finding,
                             fileBeingRead.c_str());
  errorList->AddError(&info);
}

// Parses one RTF file into the reader. Failure to open, a cancel and a parse error all come back
// as plain E_FAIL; Open then asks the reader for the reason.
HRESULT iQVPlugIn::ReadRtf(const WCHAR *rtfName, IProgress *progress) {
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return E_OUTOFMEMORY;
  HRESULT hr = E_FAIL;
  // Sharing for write lets the read succeed while another program, such as Word, holds the file
  // open for writing.
  if (file->Open(rtfName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    fileBeingRead = rtfName;
    CProgressCancel cancel(progress);
    hr = reader.ParseDocument(file, &cancel);
  }
  fileBeingRead.clear();
  file->Release();
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

// Opens a document in one of two ways. A Word document is first converted to a temporary RTF and
// that copy is read; an RTF file is read directly. If the wanted document is already loaded, the
// call returns early without parsing again.
HRESULT iQVPlugIn::Open(const WCHAR *path, IProgress *progress) {
  if (!path || !*path) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    ReleaseAndNull(errorInfo);  // only this open's reason is told
    sourceLanguage = targetLanguage = 0;
    std::u16string ext = ExtensionOf(path);
    std::u16string rtfName;
    if (IsWordExtension(ext)) {
      bool equalise = (docOptions & kOptionEqualise) != 0;
      // An existing conversion is reused only if it came from this path and was made with the same
      // equalise setting. Switching that option therefore forces a new conversion even for the
      // same document.
      if (converted.FontNumbersEqualised() == equalise && converted.IsConvertedFrom(path)) return S_OK;
      // Close clears the conversion record, so it has to come before MakeTempName; the other way
      // round it would wipe the new name.
      Close();
      if (!converted.MakeTempName(path, u"RTF")) return E_FAIL;
      CONVERT_REPORT report{errorList, path};
      if (!ConvertWithWord(converted, path, converted.TempName().c_str(), report, equalise,
                           (docOptions & kOptionShowWord) != 0)) {
        // Forgets the failed conversion, so that the next open of this path cannot mistake it for
        // a finished one and return early.
        converted.Clear();
        return E_FAIL;
      }
      if (!equalise) converted.SetFontNumbersEqualised(false);
      rtfName = converted.TempName();
    } else {
      // The same RTF is already loaded. Parsing is skipped, but a tag error still pending in the
      // reader is reported again, since the host may have begun a new run with a fresh error list.
      if (page && page->CurrentFile() == path) {
        fileBeingRead = path;
        const rtfreader::TAG_ERROR &pending = reader.TagError();
        if (pending.pending) {
          // The pending error is a reference into the reader. Working from a copy keeps the text
          // and positions intact whatever ReportTagError does to the reader's own record.
          rtfreader::TAG_ERROR copy = pending;
          reader.ReportTagError(copy.text, copy.segment, 100, copy.offset);
        }
        fileBeingRead.clear();
        return S_OK;
      }
      Close();
      rtfName = path;
    }
    HRESULT hr = ReadRtf(rtfName.c_str(), progress);
    if (FAILED(hr)) {
      // Only these two causes get an explanation in errorInfo. After any other failure, it stays
      // null from the release at the start of this open.
      if (reader.NoSegmentMarks()) {
        errorInfo = new bErrorInfo;
        errorInfo->SetGUID(CLSID_QVRtfFilter);
        errorInfo->SetSource(RtfTexts().GetString(1044, u"The document holds no segment marks"));
        errorInfo->SetDescription(
            RtfTexts().GetString(1045, u"Its style sheet has no tw4winMark style, so no segment can be found"));
      } else if (reader.CutShort()) {
        errorInfo = new bErrorInfo;
        errorInfo->SetGUID(CLSID_QVRtfFilter);
        errorInfo->SetSource(RtfTexts().GetString(1046, u"The document is incomplete"));
        errorInfo->SetDescription(RtfTexts().GetString(1047, u"The file ends before its document group is closed"));
      }
      return E_FAIL;
    }
    // The page gets the RTF that was actually read, while the host's path is noted as the open
    // file. For a Word document these differ: the page works on the temporary copy.
    if (page) page->SetCurrentFile(rtfName.c_str());
    SetOpenFile(path);
    return S_OK;
  });
}

HRESULT iQVPlugIn::Close() {
  return Guarded([&]() -> HRESULT {
    // The Word session ends first: cleaning a changed copy over the file read reads it again,
    // which this close then forgets with the rest.
    if (page) {
      page->CloseWordSession(false);
      page->SetCurrentFile(nullptr);
    }
    reader.Close();
    converted.Clear();
    reader.ClearTagError();
    sourceLanguage = targetLanguage = 0;
    workingCopy.Clear();
    ClearOpenFiles();
    return S_OK;
  });
}

// Fails until SetLanguages has supplied two nonzero languages. Both Open and Close reset them to
// zero, so they have to be set after the open.
HRESULT iQVPlugIn::GetLanguages(IUnknown *, LCID *source, LCID *target) {
  if (!source || !target) return E_POINTER;
  if (!sourceLanguage || !targetLanguage) return E_FAIL;
  *source = sourceLanguage;
  *target = targetLanguage;
  return S_OK;
}

HRESULT iQVPlugIn::SetLanguages(LCID source, LCID target) {
  sourceLanguage = source;
  targetLanguage = target;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = reader.SegmentCount();
  return S_OK;
}

HRESULT iQVPlugIn::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                              DWORD **targetMarks) {
  return Guarded([&]() -> HRESULT {
    HRESULT hr = reader.GetSegment(index, allocator, source, sourceMarks, target, targetMarks);
    // The page is told which segment was read last, and only after a plain S_OK, so a failed or
    // otherwise qualified read leaves its earlier record standing.
    if (hr == S_OK && page) {
      const auto &last = reader.LastRead();
      page->SetSegmentRecord(last.segment, last.start, last.length);
    }
    return hr;
  });
}

HRESULT iQVPlugIn::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string filter = RtfText(kTextFileFilter);
    if (filter.empty()) filter = u"Trados files|*.RTF;*.DOC||";
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    // Turns the bars into terminators to form a list of zero-terminated strings. The built-in text
    // has 26 characters: the name, a zero, the patterns, then two zeros that close the list. The
    // length reported is 26, without the additional zero written after it.
    for (size_t i = 0; i < filter.size(); ++i) copy[i] = filter[i] == u'|' ? 0 : filter[i];
    copy[filter.size()] = 0;
    *text = copy;
    if (length) *length = static_cast<ULONG>(filter.size());
    if (index) *index = 100;
    return S_OK;
  });
}

// ---- IImportSegmentInfo -------------------------------------------------------------------

HRESULT iQVPlugIn::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (index >= reader.SegmentCount() || (id != SEGINFO_MATCHFRACTION && id != SEGINFO_MATCH)) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  // Only the low 16 bits of the stored value are the match.
  int m = static_cast<int>(reader.Segments()[index].matchValue & 0xFFFF);
  int t = reader.Threshold();
  if (id == SEGINFO_MATCHFRACTION) {
    if (*size < 8) return TYPE_E_BUFFERTOOSMALL;
    // A match above the threshold counts as full and one equal to it as just short of full. With a
    // threshold of 85, 90 gives 1.0, 85 gives 0.99 and 84 gives 0.84. The default threshold of
    // 1000 leaves ordinary percentages as they are.
    double value = m > t ? 1.0 : m == t ? 0.99 : m * 0.01;
    std::memcpy(buffer, &value, 8);
    *size = 8;
  } else {
    if (*size < 4) return TYPE_E_BUFFERTOOSMALL;
    int32_t value = m > t ? 100 : m == t ? 99 : m;
    std::memcpy(buffer, &value, 4);
    *size = 4;
  }
  return S_OK;
}

// ---- IImportConvert -----------------------------------------------------------------------

HRESULT iQVPlugIn::CanConvert(const WCHAR *file, DWORD) {
  return file && SameLatinNoCase(ExtensionOf(file), "DOC") ? S_OK : E_INVALIDARG;
}

HRESULT iQVPlugIn::Convert(HWND, const WCHAR *file, IMalloc *allocator, WCHAR **result) {
  if (!file || !allocator || !result) return E_POINTER;
  *result = nullptr;
  if (!SameLatinNoCase(ExtensionOf(file), "DOC")) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::u16string target = file;
    target += u".RTF";
    CConvertedFile record;
    // The report is left empty, with no error list, because this conversion can be asked for
    // outside a check run.
    CONVERT_REPORT report{};
    bool written = ConvertWithWord(record, file, target.c_str(), report, (docOptions & kOptionEqualise) != 0,
                                   (docOptions & kOptionShowWord) != 0);
    // A conversion that wrote nothing is no success and hands out no name.
    if (!written) return E_FAIL;
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((target.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
    *result = copy;
    return S_OK;
  });
}

// ---- ITradosImport ------------------------------------------------------------------------

HRESULT iQVPlugIn::GetFormatRuns(ULONG index, IMalloc *allocator, rtfreader::FORMATRUNS **source,
                                 rtfreader::FORMATRUNS **target) {
  return Guarded([&] { return reader.GetFormatRuns(index, allocator, source, target); });
}

int iQVPlugIn::CompareFonts(int fontA, int fontB) { return reader.CompareFonts(fontA, fontB); }

HRESULT iQVPlugIn::GetFontName(int font, WCHAR *buffer, ULONG capacity) {
  return Guarded([&] { return reader.GetFontName(font, buffer, capacity); });
}

HRESULT iQVPlugIn::GetStyleName(int style, WCHAR *buffer, ULONG capacity) {
  return Guarded([&] { return reader.GetStyleName(static_cast<UINT>(style), buffer, capacity); });
}

void iQVPlugIn::SetIgnoreCharacters(const WCHAR *characters, UINT count) {
  reader.SetIgnoreCharacters(characters, count);
}

// ---- IPluginInfo --------------------------------------------------------------------------

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size || !*size) return E_POINTER;
  // Lookup yields the number of the text, and zero means the id is unknown.
  UINT number = errorIds.Lookup(id);
  if (!number) return E_INVALIDARG;
  CopyStringLimited(RtfText(number), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

// Callers can list the ids by counting up from zero until E_INVALIDARG marks the end of the table.
HRESULT iQVPlugIn::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size || !*size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  // The table's head row "2.2" is the group of the one finding.
  if (!errorIds.Lookup(id) && std::u16string_view(id) != u"2.2") return E_INVALIDARG;
  *enabled = 1;
  return S_OK;
}

// ---- scripting ----------------------------------------------------------------------------

HRESULT iQVPlugIn::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  IDispatch *dispatch = nullptr;
  // The reference gained by QueryInterface passes to the result, and whoever clears the VARIANT
  // releases it. Without a page the script sees null, not an error.
  if (page && SUCCEEDED(page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) && dispatch) {
    result->vt = VT_DISPATCH;
    result->pdispVal = dispatch;
  } else {
    result->vt = VT_NULL;
  }
  return S_OK;
}

// Gives scripts a snapshot of the current selection in Word; later changes there do not reach the
// object. It fails if no Word document is open, but returns a null value if the document is open
// and no selection can be read.
HRESULT iQVPlugIn::MemberSelection(WORD, DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  return Guarded([&]() -> HRESULT {
    if (!page || !page->IsWordDocumentOpen()) return E_FAIL;
    auto *selection = new (std::nothrow) iSelection;
    if (!selection) {
      result->vt = VT_NULL;
      return S_OK;
    }
    LONG start = 0, end = 0, segment = -1, isSource = 0;
    if (!page->GetWordSelection(start, end, segment, isSource)) {
      // The object has not been handed out yet, so no one else can hold a reference and it can be
      // deleted directly.
      delete selection;
      result->vt = VT_NULL;
      return S_OK;
    }
    selection->Init(start, end, segment, isSource);
    result->vt = VT_DISPATCH;
    result->pdispVal = static_cast<IDispatch *>(static_cast<bDispatch *>(selection));
    return S_OK;
  });
}

// ---- settings -----------------------------------------------------------------------------

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  WCHAR text[32] = {};
  // The defaults apply when a setting is absent. A threshold above 100 means the match filter is
  // off, which is how FillControls reads 1000.
  int threshold = 1000;
  if (ReadSettingString(*this, document, element, u"upperas100", text, 32) == S_OK) threshold = WcsToInt(text);
  reader.SetThreshold(threshold);
  docOptions = 0;
  if (ReadSettingString(*this, document, element, u"optDocImport", text, 32) == S_OK)
    docOptions = static_cast<DWORD>(WcsToInt(text));
  CXMLExchange exchange(document, element);
  // If the settings have no style list, the reader keeps the one it has. If there is one, it
  // replaces the reader's list entirely, even when it is empty, and entries without text are
  // dropped.
  if (exchange.SelectChild(u"utstyles", nullptr, FALSE)) {
    CXMLExchange styles(exchange, nullptr);
    auto &list = reader.UtStyles();
    list.clear();
    while (styles.FindNext(u"style")) {
      String name;
      if (styles.GetText(name) > 0) list.emplace_back(name.Text());
    }
  }
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  WCHAR text[32];
  WcsFormat(text, 32, u"%i", reader.Threshold());
  WriteSettingString(*this, document, element, u"upperas100", text);
  WcsFormat(text, 32, u"%i", static_cast<int>(docOptions));
  WriteSettingString(*this, document, element, u"optDocImport", text);
  CXMLExchange exchange(document, element);
  exchange.SelectChild(u"utstyles", nullptr, TRUE);
  CXMLExchange styles(exchange, nullptr);
  // The old entries are removed before the list is written; otherwise each save would add
  // duplicates and removed styles would come back on the next load.
  styles.RemoveChildren();
  for (const auto &name : reader.UtStyles()) {
    styles.AddChild(u"style");
    styles.SetText(name.c_str());
  }
}

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = RtfTexts().LoadDialogTemplate(104, &n);
  // A missing template reports size 0 along with the null pointer, and Create then returns false
  // without trying to build the window.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, RtfText(kTextTitle), capacity);
}

namespace {
enum : int { kEqualiseBox = 102, kShowWordBox = 103, kFilterBox = 111, kThreshold = 112, kSpin = 113, kStyles = 122,
             kAdd = 123, kRemove = 124, kReset = 125 };
}  // namespace

// Refills the list from the reader's styles and must be run again after each change to them, since
// the stored indexes would otherwise be out of date.
void iQVPlugIn::FillStyles(HWND window) {
  HWND combo = GetDlgItem(window, kStyles);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const auto &styles = reader.UtStyles();
  for (size_t i = 0; i < styles.size(); ++i) {
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(styles[i].c_str()));
    // Each entry carries its index in the reader's list, because a sorting combo box may place it
    // elsewhere. The remove button relies on this index, not on the position shown.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
}

void iQVPlugIn::FillControls(HWND window) {
  if (!window) return;
  CheckDlgButton(window, kEqualiseBox, (docOptions & kOptionEqualise) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kShowWordBox, (docOptions & kOptionShowWord) ? BST_CHECKED : BST_UNCHECKED);
  // The checkbox has no setting of its own; it is derived from the threshold. At 85 the box is
  // ticked and the number field and its spinner are shown, while at 1000 it is clear and both are
  // hidden and disabled.
  bool filtering = reader.Threshold() <= 100;
  CheckDlgButton(window, kFilterBox, filtering ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(window, kThreshold, static_cast<UINT>(reader.Threshold()), FALSE);
  for (int id : {kThreshold, kSpin}) {
    HWND control = GetDlgItem(window, id);
    if (!control) continue;
    ShowWindow(control, filtering ? SW_SHOW : SW_HIDE);
    EnableWindow(control, filtering ? TRUE : FALSE);
  }
  FillStyles(window);
}

void iQVPlugIn::ReadControls(HWND window) {
  if (!window || !IsWindow(window)) return;
  docOptions = 0;
  if (IsDlgButtonChecked(window, kEqualiseBox) == BST_CHECKED) docOptions |= kOptionEqualise;
  if (IsDlgButtonChecked(window, kShowWordBox) == BST_CHECKED) docOptions |= kOptionShowWord;
  if (IsDlgButtonChecked(window, kFilterBox) == BST_CHECKED) {
    BOOL ok = FALSE;
    UINT value = GetDlgItemInt(window, kThreshold, &ok, FALSE);
    // A number that cannot be read or exceeds 100 becomes 100, so 85 stays 85, while 150 or a
    // blank field gives 100. This keeps a ticked filter box from turning into the value that means
    // off.
    reader.SetThreshold(ok && value <= 100 ? static_cast<int>(value) : 100);
  } else {
    reader.SetThreshold(1000);
  }
}

void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const int id = LOWORD(*wParam);
  if ((id == kFilterBox || id == kAdd || id == kRemove || id == kReset) && HIWORD(*wParam) == BN_CLICKED && hwnd) {
    try {
      auto &styles = reader.UtStyles();
      if (id == kFilterBox) {
        // The other boxes are read first, because FillControls below rewrites them from docOptions
        // and would undo ticks not yet taken over.
        ReadControls(hwnd);
        // Toggling the box discards the number typed before: switching it on starts at 100,
        // switching it off stores 1000.
        reader.SetThreshold(IsDlgButtonChecked(hwnd, kFilterBox) == BST_CHECKED ? 100 : 1000);
        FillControls(hwnd);
      } else if (id == kAdd) {
        WCHAR text[256] = {};
        GetDlgItemTextW(hwnd, kStyles, text, 256);
        std::u16string name = text;
        bool listed = false;
        // The comparison is exact, so names that differ only in case count as separate styles.
        // Empty names and repeats are ignored.
        for (const auto &style : styles) listed = listed || style == name;
        if (!name.empty() && !listed) styles.push_back(name);
        FillStyles(hwnd);
      } else if (id == kRemove) {
        HWND combo = GetDlgItem(hwnd, kStyles);
        LRESULT selected = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
        // Both the selection and the item data come back negative on failure. The index is then
        // checked against the list as well, before anything is erased.
        LRESULT index = selected >= 0 ? SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : -1;
        if (index >= 0 && static_cast<size_t>(index) < styles.size()) {
          styles.erase(styles.begin() + index);
          FillStyles(hwnd);
          // The next entry moves up into the removed one's position, so selecting that position
          // again allows repeated removal. After the last entry is removed, the position no longer
          // exists and nothing is selected.
          SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        }
      } else {
        reader.ResetUtStyles();
        FillControls(hwnd);
      }
    } catch (...) {
    }
    SetResult(0);
    return;
  }
  bQVImportPlugin::OnCommand(wParam, lParam);
}

}  // namespace rtffilter
