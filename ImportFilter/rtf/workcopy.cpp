// The working copy of the Word/RTF filter: bookmarks around every segment side and the
// corrections of the error list in place, and the cleaning that takes the bookmarks out
// again into the file the user names, after a backup of the file it replaces.
#include <cstdio>
#include <new>
#include <vector>
#include <win32/user.h>
#include "objects/strings.h"
#include "patch.h"
#include "rtfparser.h"
#include "rtfpage.h"
#include "rtfplugin.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "streams/textfile.h"
#include "workcopy.h"

namespace rtffilter {
namespace {

// Marks up a copy of an RTF document with bookmarks and later takes the marks out again.
// BuildWorkingCopy queues bookmarks and corrections as edits on the reader, writes the document
// with them to a temporary file and clears the edits. WriteCleanedFile loads that temporary file,
// queues the deletion of the bookmark groups and writes the rest to the target, directly or
// through Word. The two share the prefixes QV_AS_, QV_ZS_ and QV_REP_: a prefix changed in one
// must change in the other, or its marks stay in the cleaned file.
std::string BookmarkName(const char *format, UINT i) {
  char name[256];
  std::snprintf(name, sizeof(name), format, static_cast<int>(i));
  return name;
}

bool Exists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Carries the buffer through the untyped context of SaveFileSafely; the pointer is borrowed, so
// the buffer must outlive the save.
struct CLEAN_WRITE {
  const rtfkit::CRTFPatchBuffer *buffer;
};

HRESULT WriteCleaned(ISequentialStream *stream, void *context) {
  auto *write = static_cast<CLEAN_WRITE *>(context);
  IStream *full = nullptr;
  // WriteWithEdits needs a full IStream while the callback receives a sequential one; the
  // reference gained here is released after the write, whatever its result.
  if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&full))) || !full) return E_NOINTERFACE;
  HRESULT hr = write->buffer->WriteWithEdits(full);
  full->Release();
  return hr;
}

}  // namespace

// For C:\docs\a.rtf the backup lies in the folder C:\docs\backup.a.rtf, so each file has a backup
// folder of its own.
std::u16string MakeBackupName(const WCHAR *file, bool createFolders, const SYSTEMTIME *when) {
  std::u16string path = file ? file : u"";
  size_t separator = path.find_last_of(u"\\/");
  std::u16string folder = separator == std::u16string::npos ? u"" : path.substr(0, separator + 1);
  std::u16string name = separator == std::u16string::npos ? path : path.substr(separator + 1);
  std::u16string backup = folder + u"backup." + name;
  if (createFolders) {
    // Starting at index 3 skips the root of a path such as C:\docs\a.rtf, whose first separator is
    // at index 2. Results are not checked here: a folder that could not be made surfaces when the
    // caller writes the copy.
    for (size_t i = 3; i < backup.size(); ++i) {
      if (backup[i] != u'\\' && backup[i] != u'/') continue;
      std::u16string part = backup.substr(0, i);
      if (!IsFolder(part)) CreateDirectoryW(part.c_str(), nullptr);
    }
    if (!IsFolder(backup)) CreateDirectoryW(backup.c_str(), nullptr);
  }
  SYSTEMTIME now{};
  if (when)
    now = *when;
  else
    GetLocalTime(&now);
  WCHAR stamp[64];
  // Year first and zero-padded, so that sorting the backups by name sorts them by time.
  WcsFormat(stamp, 64, u"%04i%02i%02i-%02i%02i%02i ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  // Follows the style of the folder; a bare file name has no folder and gets the forward slash.
  std::u16string separatorText = folder.find(u'\\') != std::u16string::npos ? u"\\" : u"/";
  return backup + separatorText + stamp + name;
}

bool CopyFileContents(const WCHAR *from, const WCHAR *to) {
  tArr<BYTE> bytes;
  size_t size = 0;
  if (!ReadFileBytes(from, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &size)) return false;
  struct BYTES {
    const BYTE *data;
    size_t size;
  } copy{bytes.Items(), size};
  auto write = [](ISequentialStream *stream, void *context) -> HRESULT {
    auto *b = static_cast<BYTES *>(context);
    ULONG written = 0;
    HRESULT hr = stream->Write(b->data, static_cast<ULONG>(b->size), &written);
    // A stream may report success after taking fewer bytes than asked, which must not pass as a
    // complete copy. Comparing with the full size also catches a size that did not fit into ULONG.
    return SUCCEEDED(hr) && written != b->size ? STG_E_WRITEFAULT : hr;
  };
  return SUCCEEDED(SaveFileSafely(to, write, &copy));
}

// ---- the filter's side ----------------------------------------------------------------------

bool iQVPlugIn::NeedsWorkingCopy() const {
  // A copy is reusable only if it was made from the file the page shows now and its temporary file
  // still exists; without a page there is nothing to compare, so the answer is yes.
  if (!page) return true;
  return !(workingCopy.OriginalName() == page->CurrentFile() && workingCopy.TempExists());
}

HRESULT iQVPlugIn::BuildWorkingCopy(const WCHAR *rtfName, std::u16string &out) {
  if (!rtfName || !*rtfName) return E_INVALIDARG;
  if (workingCopy.IsConvertedFrom(rtfName) && workingCopy.GetTempName(out)) return S_OK;
  if (!reader.Document().HasDocument()) return E_FAIL;
  // Edits left from an earlier build would otherwise be written into this copy too.
  reader.ClearEdits();
  const auto &segments = reader.Segments();
  for (UINT i = 0; i < segments.size(); ++i) {
    // Names are padded to four digits, so segment 7 gives QV_AS_0007 and QV_ZS_0007; a larger
    // index just grows longer.
    reader.InsertBookmark(BookmarkName("QV_AS_%04i", i).c_str(), segments[i].sourceStart, segments[i].sourceEnd);
    reader.InsertBookmark(BookmarkName("QV_ZS_%04i", i).c_str(), segments[i].targetStart, segments[i].targetEnd);
  }
  if (IErrorListReport *report = QueryReport()) {
    const WCHAR *original = SourcePath() ? SourcePath() : u"";
    // The first failing index ends the list. Skipped records still advance j, so the QV_REP_
    // numbers are report indexes and may have gaps.
    for (ULONG j = 0;; ++j) {
      REPLACEMENT record{};
      record.size = sizeof(REPLACEMENT);
      record.sourceFile = original;
      record.targetFile = u"";
      if (FAILED(report->GetReplacement(j, &record))) break;
      if (!record.text || record.segment < 0 || static_cast<UINT>(record.segment) >= segments.size()) continue;
      if (record.kind != 1 && record.kind != 2) continue;
      std::vector<char> rtf;
      const auto units = static_cast<UINT>(StrLenW(record.text));
      rtfkit::CRTFParser::TextToRtf(record.text, units, rtf);
      // The correction stands between two bookmark groups, not inside one: cleaning deletes the
      // groups and leaves the corrected text. The bytes of rtf are appended as a C string and so
      // must end in a NUL.
      std::string text = "{\\*\\bkmkstart " + BookmarkName("QV_REP_%04i", j) + "}" + rtf.data() + "{\\*\\bkmkend " +
                         BookmarkName("QV_REP_%04i", j) + "}";
      reader.AddReplacement(static_cast<UINT>(record.segment), record.kind, record.key1, record.key2, text.c_str());
    }
    report->Release();
  }
  if (!workingCopy.MakeTempName(rtfName, u"QV.rtf")) return E_FAIL;
  auto write = [](ISequentialStream *stream, void *context) -> HRESULT {
    IStream *full = nullptr;
    if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&full))) || !full) return E_NOINTERFACE;
    HRESULT written = static_cast<rtfreader::CTradosReader *>(context)->WriteWithEdits(full);
    full->Release();
    return written;
  };
  HRESULT hr = SaveFileSafely(workingCopy.TempName().c_str(), write, &reader);
  // Done before the result is looked at, so that the reader is left without edits whether or not
  // the save worked.
  reader.ClearEdits();
  if (FAILED(hr)) {
    workingCopy.Clear();
    return hr;
  }
  out = workingCopy.TempName();
  workingCopy.TakeSnapshot();
  return S_OK;
}

// Gives S_FALSE when there is no working copy to clean. That passes SUCCEEDED, so a caller that
// must know whether a file was written has to compare with S_OK.
HRESULT iQVPlugIn::WriteCleanedFile(const WCHAR *target) {
  if (!target || !*target) return E_INVALIDARG;
  lastFailure.clear();
  if (!workingCopy.TempExists()) {
    HWND owner = GetActiveWindow();
    MessageBoxW(owner, RtfText(kTextNotNecessary), RtfText(kTextError), MB_OK | MB_ICONINFORMATION);
    return S_FALSE;
  }
  std::u16string name = target;
  // A file replaced is copied aside first, once per filter object; without that copy it
  // is not replaced.
  if (Exists(name) && !backedUp.count(name)) {
    std::u16string backup = MakeBackupName(target, true, nullptr);
    if (!CopyFileContents(target, backup.c_str())) {
      lastFailure = u"backup";
      return E_FAIL;
    }
    // Remembered only after the copy succeeded, so a failed backup is tried again on the next
    // call.
    backedUp.insert(name);
  }
  rtfkit::CRTFPatchBuffer buffer;
  HRESULT hr = E_FAIL;
  {
    auto *file = new (std::nothrow) iStreamFile(nullptr, false);
    if (!file) return E_OUTOFMEMORY;
    if (file->Open(workingCopy.TempName().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
      hr = buffer.Load(file);
    file->Release();
  }
  if (FAILED(hr)) return E_FAIL;
  // The number and the closing brace are left off, so one entry finds the marks of all segments
  // while bookmarks with other names stay.
  static const char *const kKeywords[] = {"{\\*\\bkmkstart QV_AS_", "{\\*\\bkmkstart QV_ZS_", "{\\*\\bkmkstart QV_REP_",
                                          "{\\*\\bkmkend QV_AS_",   "{\\*\\bkmkend QV_ZS_",   "{\\*\\bkmkend QV_REP_"};
  for (const char *keyword : kKeywords) {
    buffer.FindAll(keyword, [&buffer](const BYTE *data, UINT start, UINT length, UINT count) -> UINT {
      for (UINT i = start + length; i < count; ++i) {
        if (data[i] == '}') {
          // The deletion includes the brace: with a group starting at 100 and its brace at 124, 25
          // bytes go. Without a closing brace nothing is deleted.
          buffer.AddDeletion(start, i + 1 - start);
          return i - start;
        }
      }
      return length;
    });
  }
  std::u16string ext = ExtensionOf(target);
  bool wordTarget = SameLatinNoCase(ext, "DOC") || SameLatinNoCase(ext, "DOCX");
  if (wordTarget) {
    // The cleaned RTF goes to a private temporary file, which Word turns into the document.
    CConvertedFile cleaned;
    if (!cleaned.MakeTempName(target, u"rtf")) return E_FAIL;
    CLEAN_WRITE write{&buffer};
    hr = SaveFileSafely(cleaned.TempName().c_str(), WriteCleaned, &write);
    if (SUCCEEDED(hr)) {
      std::u16string description;
      hr = SaveAsWordDocument(cleaned.TempName().c_str(), target, &description);
      if (FAILED(hr)) {
        lastFailure = description;
        MessageBoxW(GetActiveWindow(), description.c_str(), RtfText(kTextError), MB_OK | MB_ICONERROR);
      }
    }
  } else {
    CLEAN_WRITE write{&buffer};
    hr = SaveFileSafely(target, WriteCleaned, &write);
  }
  if (FAILED(hr)) return hr;
  workingCopy.TakeSnapshot();
  // Overwriting the original makes the parsed segment positions stale, so it is read again. The
  // result is ignored because the target is already written.
  if (workingCopy.IsConvertedFrom(target)) ReloadCurrentFile();
  return S_OK;
}

HRESULT iQVPlugIn::ReloadCurrentFile() {
  if (!page || page->CurrentFile().empty()) return E_FAIL;
  std::u16string path = page->CurrentFile();
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return E_OUTOFMEMORY;
  HRESULT hr = E_FAIL;
  if (file->Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    // Set only while ParseDocument runs, and cleared on failure as well.
    fileBeingRead = path;
    hr = reader.ParseDocument(file, nullptr);
    fileBeingRead.clear();
  }
  file->Release();
  return hr;
}

}  // namespace rtffilter
