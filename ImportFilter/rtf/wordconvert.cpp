// Word conversion and temporary documents of the Word/RTF filter.
#include "wordconvert.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include "automation/comcreator.h"
#include "automation/dispcall.h"
#include "helpers.h"
#include "objects/strings.h"
#include "streams/safesave.h"
#include "streams/textfile.h"

namespace rtffilter {
namespace {

// ProgID of the Word application itself. Saving starts from it directly, while conversion turns to
// it when the class registered for the file extension gives no usable object.
constexpr WCHAR kWordApplication[] = u"Word.Application";

// Size and last write time come from the directory entry, so the file itself is not opened and one
// that Word still holds can be examined. An empty path, as an unfilled record has, counts as not
// found.
bool FindData(const std::u16string &path, WIN32_FIND_DATAW &data) {
  if (path.empty()) return false;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool Exists(const std::u16string &path) {
  WIN32_FIND_DATAW data{};
  return FindData(path, data);
}

// Joins the two halves so that times compare as one number: high 1 and low 0 give 4294967296, just
// above high 0 with the largest low part.
uint64_t Ticks(const FILETIME &time) { return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// Documents.Open (name, 0, readOnly, 0, "", "", 0, "", "", format) on an application.
HRESULT OpenDocument(IDispatch *application, const WCHAR *name, int readOnly, int format, IDispatch **document,
                     std::u16string *description) {
  *document = nullptr;
  CDispProperty documents(application, u"Documents");
  IDispatch *collection = documents.GetDispatch();
  if (!collection) return DISP_E_MEMBERNOTFOUND;
  CDispCall open(collection, u"Open");
  if (!open.IsValid()) return DISP_E_MEMBERNOTFOUND;
  open.AddString(name).AddInt(0).AddInt(readOnly).AddInt(0).AddString(u"").AddString(u"").AddInt(0).AddString(u"")
      .AddString(u"").AddInt(format);
  // The opened document is the call's return value, hence CallGet where SaveDocumentAs needs only
  // Call.
  HRESULT hr = open.CallGet();
  if (FAILED(hr)) {
    if (description && open.ExceptionInfo().bstrDescription) *description = open.ExceptionInfo().bstrDescription;
    return hr;
  }
  // The result belongs to the call object, so the pointer handed out gets a reference of its own,
  // which the caller must release. A call that succeeds without yielding an object becomes E_FAIL,
  // so S_OK guarantees a non-null document.
  const VARIANT &result = open.Result();
  if (result.vt != VT_DISPATCH || !result.pdispVal) return E_FAIL;
  *document = result.pdispVal;
  (*document)->AddRef();
  return S_OK;
}

// SaveAs (name, format, 0, "", 0, "", 0, 0, 0, 0, 0).
HRESULT SaveDocumentAs(IDispatch *document, const WCHAR *name, int format, std::u16string *description) {
  CDispCall save(document, u"SaveAs");
  if (!save.IsValid()) return DISP_E_MEMBERNOTFOUND;
  // The arguments are positional: six here and five zeros from the loop make the eleven listed
  // above. Adding or dropping one would shift the meaning of those after it.
  save.AddString(name).AddInt(format).AddInt(0).AddString(u"").AddInt(0).AddString(u"");
  for (int i = 0; i < 5; ++i) save.AddInt(0);
  HRESULT hr = save.Call();
  if (FAILED(hr) && description && save.ExceptionInfo().bstrDescription)
    *description = save.ExceptionInfo().bstrDescription;
  return hr;
}

// Asks the application to end but does not release it; callers release their document first, then
// call this, then release the application. A failure is ignored because nothing depends on the
// outcome.
void Quit(IDispatch *application) {
  CDispCall quit(application, u"Quit");
  if (quit.IsValid()) quit.Call();
}

// Macros of a user's document never run: security "force disable" before every open.
void DisableMacros(IDispatch *application) {
  CDispProperty security(application, u"AutomationSecurity");
  if (security.IsBound()) security.PutInt(3);
}

// Without an error list this does nothing, so callers need not test for one. The flags name the
// fields that are filled: value and source file are optional, and their flags are set only
// together with the field.
void Report(const CONVERT_REPORT &report, const WCHAR *message, const WCHAR *value) {
  if (!report.errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
  info.errorType = u"Import";
  info.message = message ? message : u"";
  if (value) {
    info.flags |= ERRINFO_VALUE;
    info.value = value;
  }
  if (report.file && *report.file) {
    info.flags |= ERRINFO_SOURCEFILE;
    info.sourceFile = report.file;
  }
  report.errorList->AddError(&info);
}

// The length of a numbered control word \af<digits> at i (the digits' end), 0 when none.
size_t NumberedAfAt(const std::string &text, size_t i) {
  // The digits decide: \af12 at position 0 gives 5, while \afs20 gives 0 because no digit follows
  // the f. A real end is at least i + 4, so 0 cannot be mistaken for one.
  if (text.compare(i, 3, "\\af") != 0) return 0;
  size_t j = i + 3;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  return j > i + 3 ? j : 0;
}

// Callback for SaveFileSafely; context is the std::string that EqualizeFontNumbers built. A short
// write is turned into an error so that an incomplete RTF does not count as saved.
HRESULT WriteBytes(ISequentialStream *stream, void *context) {
  const auto *bytes = static_cast<const std::string *>(context);
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes->data(), static_cast<ULONG>(bytes->size()), &written);
  if (SUCCEEDED(hr) && written != bytes->size()) hr = STG_E_WRITEFAULT;
  return hr;
}

}  // namespace

// ---- names ------------------------------------------------------------------------------

std::u16string ExtensionOf(const WCHAR *name) {
  std::u16string text = name ? name : u"";
  size_t dot = text.find_last_of(u'.');
  size_t separator = text.find_last_of(u"\\/");
  // A dot before the last separator belongs to a folder: for "C:\a.b\file" the whole text comes
  // back, not "b\file".
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return text;
  return text.substr(dot + 1);
}

bool SameLatinNoCase(const std::u16string &a, const char *b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // Folds only a to z, independent of locale: 'd' (100) becomes 'D' (68), and accented letters
  // must match exactly. The cast through unsigned char below keeps bytes above 127 from being
  // sign-extended to other characters.
  auto fold = [](char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(static_cast<char16_t>(static_cast<unsigned char>(b[i])))) return false;
  return true;
}

// ---- CConvertedFile -----------------------------------------------------------------------

bool CConvertedFile::MakeTempName(const WCHAR *name, const WCHAR *extension) {
  // Deletes the temporary file of an earlier use first, since its name is about to be overwritten
  // and nothing else would remove it.
  Clear();
  original = name ? name : u"";
  std::u16string file = FileOfPath(name);
  // The prefix ends at the first dot but the extension starts after the last: "report.v2.doc"
  // gives the prefix "report." and, with no extension passed, "doc". A passed extension may be
  // written "rtf" or ".rtf".
  size_t dot = file.find(u'.');
  std::u16string ext;
  if (extension && *extension) {
    ext = extension[0] == u'.' ? extension + 1 : extension;
  } else {
    size_t last = file.find_last_of(u'.');
    if (last != std::u16string::npos) ext = file.substr(last + 1);
  }
  std::u16string prefix = (dot == std::u16string::npos ? file : file.substr(0, dot)) + u".";
  WCHAR folder[520] = {};
  if (!GetTempPathW(516, folder)) return false;
  std::u16string path;
  // The global helper, not this method; without the leading :: the member's name would hide it.
  if (!::MakeTempName(folder, prefix.c_str(), ext.c_str(), path)) return false;
  temporary = path;
  return true;
}

// True only while the temporary file still exists, so a copy deleted from outside is not reused.
// The name must match exactly, including case.
bool CConvertedFile::IsConvertedFrom(const WCHAR *name) const {
  return name && original == name && Exists(temporary);
}

bool CConvertedFile::IsTempFile(const WCHAR *name) const { return name && temporary == name && Exists(temporary); }

bool CConvertedFile::TempExists() const { return Exists(temporary); }

bool CConvertedFile::HasChanged() const {
  WIN32_FIND_DATAW now{};
  if (!FindData(temporary, now)) return false;
  // A later write time or any other size counts as a change; an older time with the same size does
  // not. With no snapshot taken the stored values are zero, so an existing file reads as changed.
  // A missing file was already answered with false.
  return Ticks(now.ftLastWriteTime) > Ticks(snapshot.ftLastWriteTime) || now.nFileSizeHigh != snapshot.nFileSizeHigh ||
         now.nFileSizeLow != snapshot.nFileSizeLow;
}

void CConvertedFile::TakeSnapshot() {
  if (!FindData(temporary, snapshot)) snapshot = WIN32_FIND_DATAW{};
}

bool CConvertedFile::GetTempName(std::u16string &out) const {
  if (!Exists(temporary)) return false;
  out = temporary;
  return true;
}

// The record owns its temporary file: this deletes it from disk, and the destructor does the same.
// Anyone who got the name from GetTempName must be done with the file by then.
void CConvertedFile::Clear() {
  if (!temporary.empty()) DeleteFileW(temporary.c_str());
  original.clear();
  temporary.clear();
  snapshot = WIN32_FIND_DATAW{};
}

// ---- CRegKeyReader ------------------------------------------------------------------------

HRESULT CRegKeyReader::OpenKey(HKEY root, const WCHAR *subkey) {
  Close();
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    key = nullptr;
    return E_FAIL;
  }
  DWORD data = 0;
  // The longest value data of the key sizes the buffer in ReadString. If the query fails the key
  // stays open with length 0, and only the fixed reserve there remains.
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &data, nullptr,
                       nullptr) != ERROR_SUCCESS)
    data = 0;
  longestData = data;
  return S_OK;
}

// The reference is to the reader's own member, so the next call overwrites the text; copy it to
// keep it. A null name reads the key's default value.
const std::u16string &CRegKeyReader::ReadString(const WCHAR *valueName) {
  last.clear();
  if (!key) return last;
  std::vector<BYTE> buffer(static_cast<size_t>(longestData) + 32);
  DWORD type = 0, size = static_cast<DWORD>(buffer.size());
  // A value that has outgrown the buffer since OpenKey fails here and reads as empty text.
  if (RegQueryValueExW(key, valueName, nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) return last;
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // The size is in bytes, two per character. Registry strings may be stored with or without
    // closing nulls, so trailing ones are stripped; those between the parts of a REG_MULTI_SZ
    // stay.
    last.assign(reinterpret_cast<const char16_t *>(buffer.data()), size / 2);
    while (!last.empty() && last.back() == 0) last.pop_back();
  } else if (type == REG_DWORD && size >= 4) {
    DWORD value = 0;
    std::memcpy(&value, buffer.data(), 4);
    WCHAR text[16];
    // Printed as signed: 0xFFFFFFFF becomes "-1".
    WcsFormat(text, 16, u"%i", static_cast<int>(value));
    last = text;
  }
  return last;
}

void CRegKeyReader::Close() {
  if (key) RegCloseKey(key);
  key = nullptr;
  longestData = 0;
}

// ---- recognisers ---------------------------------------------------------------------------

bool IsRtfFile(const WCHAR *name) {
  if (!name) return false;
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char head[256] = {};
  DWORD read = 0;
  BOOL ok = ReadFile(file, head, sizeof(head), &read, nullptr);
  CloseHandle(file);
  // Besides the six signature characters at least one more byte must follow, so a file cut off
  // right after them is refused, as is an empty one.
  return ok && read >= 7 && std::memcmp(head, "{\\rtf1", 6) == 0;
}

bool IsWordDocumentType(const WCHAR *extension) {
  if (!extension) return false;
  std::u16string key = u".";
  key += extension;
  CRegKeyReader reader;
  if (FAILED(reader.OpenKey(HKEY_CLASSES_ROOT, key.c_str()))) return false;
  // The default value of the extension's key under HKEY_CLASSES_ROOT names its document class.
  // Something like "Word.Document.8" passes whatever its version; an extension taken over by
  // another program does not.
  const std::u16string &type = reader.ReadString(nullptr);
  return type.compare(0, 14, u"Word.Document.") == 0 && type.size() >= 14;
}

// ---- font numbers -------------------------------------------------------------------------

int EqualizeFontNumbersInText(const std::string &in, std::string &out) {
  out.clear();
  int insertions = 0;
  size_t copied = 0;
  // Text is copied lazily: `copied` marks the end of what is already in out. For "\af3\b" the end
  // is 4, so out receives "\af3", then "\f" and "3", and the final append adds "\b", giving
  // "\af3\f3\b".
  for (size_t i = in.find("\\af"); i != std::string::npos; i = in.find("\\af", i + 1)) {
    size_t end = NumberedAfAt(in, i);
    if (!end) continue;
    long number = std::strtol(in.c_str() + i + 3, nullptr, 10);
    // \af0 is left alone; it stays in the uncopied stretch and goes out with the next append.
    if (number == 0) continue;
    out.append(in, copied, end - copied);
    out += "\\f";
    out.append(in, i + 3, end - i - 3);
    copied = end;
    ++insertions;
    // The loop searches from i + 1, so the next search starts exactly at the end of this control
    // word.
    i = end - 1;
  }
  out.append(in, copied, std::string::npos);
  return insertions;
}

int EqualizeFontNumbers(const WCHAR *rtfName) {
  tArr<BYTE> bytes;
  size_t size = 0;
  if (!rtfName || !ReadFileBytes(rtfName, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &size)) return 0;
  std::string in(reinterpret_cast<const char *>(bytes.Items()), size);
  std::string out;
  int insertions = EqualizeFontNumbersInText(in, out);
  // Nothing to insert means no write, which keeps the file's time stamp. A result of 0 therefore
  // covers an unreadable file, an unchanged one and a failed save alike.
  if (insertions == 0) return 0;
  return SUCCEEDED(SaveFileSafely(rtfName, WriteBytes, &out)) ? insertions : 0;
}

// ---- conversions --------------------------------------------------------------------------

bool ConvertWithWord(CConvertedFile &record, const WCHAR *document, const WCHAR *rtfName, const CONVERT_REPORT &report,
                     bool equalise, bool visible) {
  bool written = false;
  {
    // The creator lives in this inner block so that it and the Word references are gone before the
    // font numbers are rewritten in the same file.
    CComCreator creator(nullptr, CLSCTX_LOCAL_SERVER, COINIT_MULTITHREADED);
    IDispatch *application = nullptr;
    bool documentClass = false;
    std::u16string key = u".";
    key += ExtensionOf(document);
    CRegKeyReader reader;
    // First choice is the class registered for the document's extension. documentClass remembers
    // that the object came from there, because only then is a second attempt with Word.Application
    // worthwhile.
    if (SUCCEEDED(reader.OpenKey(HKEY_CLASSES_ROOT, key.c_str()))) {
      std::u16string progId = reader.ReadString(nullptr);
      reader.Close();
      documentClass =
          SUCCEEDED(CreateComObjectByProgId(progId.c_str(), IID_IDispatch, reinterpret_cast<void **>(&application),
                                            &creator)) &&
          application;
    }
    // A document class that cannot be made falls back to the application, as one whose
    // Documents.Open fails does.
    if (!application)
      CreateComObjectByProgId(kWordApplication, IID_IDispatch, reinterpret_cast<void **>(&application), &creator);
    if (!application) {
      Report(report, creator.ErrorText(), kWordApplication);
    } else {
      {
        CDispProperty state(application, u"WindowState");
        if (state.IsBound()) state.PutInt(2);
        CDispProperty shown(application, u"Visible");
        if (shown.IsBound()) shown.PutInt(visible ? -1 : 0);
      }
      DisableMacros(application);
      IDispatch *doc = nullptr;
      HRESULT hr = OpenDocument(application, document, -1, 0, &doc, nullptr);
      if (FAILED(hr) && documentClass) {
        // The old object must be released before the creator is reset for the second attempt, and
        // the pointer cleared so that a failed creation leaves null.
        application->Release();
        application = nullptr;
        creator.Reset();
        CreateComObjectByProgId(kWordApplication, IID_IDispatch, reinterpret_cast<void **>(&application), &creator);
        if (application) {
          DisableMacros(application);
          hr = OpenDocument(application, document, -1, 0, &doc, nullptr);
        } else {
          Report(report, creator.ErrorText(), kWordApplication);
        }
      }
      // A null application here means the second creation failed and was already reported, so this
      // avoids a second finding for the same cause.
      if (application && FAILED(hr)) {
        Report(report, u"Documents.Open", nullptr);
      } else if (doc) {
        // Success of the call is not enough: the file must also begin as RTF before the conversion
        // counts as written.
        written = SUCCEEDED(SaveDocumentAs(doc, rtfName, 6, nullptr)) && IsRtfFile(rtfName);
      }
      if (doc) doc->Release();
      if (application) {
        Quit(application);
        application->Release();
      }
    }
  }
  // Equalising does not affect the return value; if it inserts nothing or cannot save, the
  // converted RTF is still used and the flag is false.
  if (written && equalise) record.SetFontNumbersEqualised(EqualizeFontNumbers(rtfName) > 0);
  return written;
}

HRESULT SaveAsWordDocument(const WCHAR *rtfName, const WCHAR *target, std::u16string *description) {
  std::u16string ext = ExtensionOf(target);
  // Only the extension of target decides, in any case: "docx" gives 16, and everything else,
  // including a name without extension, gives 0.
  int format = SameLatinNoCase(ext, "DOCX") ? 16 : 0;
  CComCreator creator(nullptr, CLSCTX_LOCAL_SERVER, COINIT_MULTITHREADED);
  IDispatch *application = nullptr;
  HRESULT hr =
      CreateComObjectByProgId(kWordApplication, IID_IDispatch, reinterpret_cast<void **>(&application), &creator);
  if (FAILED(hr) || !application) {
    if (description) *description = creator.ErrorText();
    // Creation that reports success without an object must still be returned as a failure.
    return FAILED(hr) ? hr : E_FAIL;
  }
  DisableMacros(application);
  IDispatch *doc = nullptr;
  hr = OpenDocument(application, rtfName, 0, 3, &doc, description);
  // Saving runs only on an opened document. Word is quit and released on both outcomes, and hr
  // keeps the open or save result because Quit returns nothing.
  if (SUCCEEDED(hr)) hr = SaveDocumentAs(doc, target, format, description);
  if (doc) doc->Release();
  Quit(application);
  application->Release();
  return hr;
}

}  // namespace rtffilter
