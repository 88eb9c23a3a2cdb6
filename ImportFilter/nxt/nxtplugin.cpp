// The Transit NXT filter: pairs, segments, coded text, target writing, saving, scripting.
#include "nxtplugin.h"

#include <cstring>
#include <new>
#include <string>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "langext.h"
#include "refusal.h"

namespace {

// Serves a document held as two loaded files, source and target, whose segments are matched by
// index. IsPair scores two paths by testing the files, OpenPair loads and attaches them, and the
// segment, tag and saving methods then work on whatever is attached. Both sides take their
// language from the file extension, with the language already set as the fallback. Code that
// loads, reads or writes documents runs inside Guarded, so its callers get an HRESULT.
template <class T>
void FreeAndNull(IMalloc *allocator, T *&block) {
  if (block) allocator->Free(block);
  block = nullptr;
}

// The file's format test: loaded, and a Transit / Body structure holding a segment.
HRESULT TestFile(const WCHAR *path) {
  IQVXmlDocument *doc = nullptr;
  if (FAILED(LoadNxtDocument(path, &doc))) return E_FAIL;
  // This result stands when the document has no root or the walker cannot be allocated.
  HRESULT hr = E_FAIL;
  IQVXmlNode *root = nullptr;
  if (SUCCEEDED(doc->GetRoot(&root)) && root) {
    if (auto *walk = new (std::nothrow) iWalkPrefetch) {
      hr = walk->Run(root);
      // Of what Run returns, only running out of memory is passed on; otherwise the walker's own
      // Result is the verdict.
      hr = hr == E_OUTOFMEMORY ? hr : walk->Result();
      walk->Release();
    }
    root->Release();
  }
  doc->Release();
  return hr;
}
// The file starts as an XML document or a Transit document does: after a byte-order mark and
// blanks, "<?xml", "<!--" or "<Transit" (in UTF-8 or either UTF-16). A cut or foreign XML
// document still does, so it is claimed and refused with its reason; the language files of the
// older format begin with their "<Header" line.
bool LooksLikeXml(const WCHAR *path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char head[512];
  DWORD got = 0;
  const bool read = ReadFile(file, head, sizeof head, &got, nullptr) != FALSE;
  CloseHandle(file);
  if (!read) return false;
  // With step 2 the ASCII byte is head[i + low] and its partner head[i + 1 - low]: little-endian
  // reads them at i and i + 1, big-endian at i + 1 and i.
  size_t i = 0, step = 1, low = 0;  // the byte of each unit that carries ASCII
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    i = 3;
  } else if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    i = 2, step = 2, low = 0;
  } else if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    i = 2, step = 2, low = 1;
  }
  std::string start;
  // Eight characters are enough because "<Transit", the longest lead, has eight. Skipped blanks do
  // not count towards them, but the search ends with the 512 bytes read.
  for (; i + step <= got && start.size() < 8; i += step) {
    if (step == 2 && head[i + 1 - low] != 0) break;  // the other byte of an ASCII unit is zero
    const char c = static_cast<char>(head[i + low]);
    if (start.empty() && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) continue;
    start += c;
  }
  // A start shorter than the lead compares unequal, so a file cut after "<?x" is not taken for
  // XML.
  for (const char *lead : {"<?xml", "<!--", "<Transit"})
    if (start.compare(0, std::strlen(lead), lead) == 0) return true;
  return false;
}
}  // namespace

const WCHAR iQVNxtFilter::kBaseMembers[] = u"Name,CanSave,CopyFrom,SaveTo,SaveAsSource,SaveAsTarget,OriginalFile";
const WCHAR iQVNxtFilter::kOwnMembers[] = u"Name,IsDebug";

bMultiLangModule &NxtTexts() {
  static bMultiLangModule texts;
  return texts;
}

iQVNxtFilter::iQVNxtFilter() : bQVImportPlugin(u"TransitNXT", &NxtTexts(), kBaseMembers) {}

iQVNxtFilter::~iQVNxtFilter() {
  source.Close();
  target.Close();
  ClearOpenFiles();
}

HRESULT iQVNxtFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Each cast picks the address of that interface inside the object; with several base interfaces
  // these addresses differ, so a plain "this" would not do.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IImportFilterEdit))
    part = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPair))
    part = static_cast<IImportFilterPair *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPrefetch))
    part = static_cast<IImportFilterPrefetch *>(this);
  else if (IsEqualGuid(riid, IID_IImportSaveMultiple))
    part = static_cast<IImportSaveMultiple *>(this);
  else if (IsEqualGuid(riid, IID_IImportCapabilities))
    part = static_cast<IImportCapabilities *>(this);
  if (!part) return bQVImportPlugin::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

const WCHAR *iQVNxtFilter::Name() { return texts->GetString(100, u"QVNxtFilter"); }

// Part 0 is the source and part 1 the target; the null for other numbers becomes E_INVALIDARG in
// GetFileName and SaveTo.
CFileNXT *iQVNxtFilter::Side(ULONG part) { return part == 0 ? &source : part == 1 ? &target : nullptr; }

// ---- IImportFilter -------------------------------------------------------------------------

HRESULT iQVNxtFilter::CanOpen(const WCHAR *path, LONG *score) {
  if (!path || !score) return E_POINTER;
  return Guarded([&] {
    std::u16string partner;
    // The first partner in name order stands in as the target for scoring. A path without an
    // extension or without a partner is no error here, just score 0.
    if (FindPartnerFile(0, path, partner) != S_OK) {
      *score = 0;
      return S_OK;
    }
    return IsPair(path, partner.c_str(), score);
  });
}

// The files of a document come in pairs; one file alone is no document.
HRESULT iQVNxtFilter::Open(const WCHAR *, IProgress *) { return E_NOTIMPL; }

HRESULT iQVNxtFilter::Close() {
  source.Close();
  target.Close();
  ReleaseAndNull(errorInfo);
  return S_OK;
}

HRESULT iQVNxtFilter::GetLanguages(IUnknown *, LCID *sourceLcid, LCID *targetLcid) {
  // The extension decides first and the stored language is only the default, so a path with no
  // known extension keeps what SetLanguages or an earlier test stored.
  if (sourceLcid) *sourceLcid = LanguageFromExtension(FileExtension(SourcePath()), source.Language());
  if (targetLcid) *targetLcid = LanguageFromExtension(FileExtension(TargetPath()), target.Language());
  return S_OK;
}

HRESULT iQVNxtFilter::SetParsers(IParseTable *, IParseTable *) { return E_NOTIMPL; }

HRESULT iQVNxtFilter::SetLanguages(LCID sourceLcid, LCID targetLcid) {
  source.SetLanguage(sourceLcid);
  target.SetLanguage(targetLcid);
  return S_OK;
}

// Reports the smaller count, so that each index below it exists on both sides: 10 source and 8
// target segments give 8.
HRESULT iQVNxtFilter::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = source.Count() < target.Count() ? source.Count() : target.Count();
  return S_OK;
}

HRESULT iQVNxtFilter::ReadBoth(ULONG index, IMalloc *allocator, WCHAR **sourceText, DWORD **sourceMarks,
                               DWORD **sourceSecond, ULONG *sourceLength, WCHAR **targetText,
                               DWORD **targetMarks, DWORD **targetSecond, ULONG *targetLength) {
  HRESULT hr = source.GetSegmentText(index, allocator, sourceText, sourceMarks, sourceSecond, sourceLength);
  // The target is read only after the source gave exactly S_OK; another success code counts as
  // failure.
  if (hr == S_OK)
    hr = target.GetSegmentText(index, allocator, targetText, targetMarks, targetSecond, targetLength);
  if (hr == S_OK) return S_OK;
  // Frees blocks of both sides, since the source may have been read before the target failed.
  // Callers must set the output pointers to null before the call, as a leftover value would be
  // freed here.
  for (WCHAR **text : {sourceText, targetText}) FreeAndNull(allocator, *text);
  // The style arrays are optional: GetSegment passes null for them, so the outer pointer is tested
  // before it is followed.
  for (DWORD **words : {sourceMarks, targetMarks, sourceSecond, targetSecond})
    if (words) FreeAndNull(allocator, *words);
  return E_FAIL;
}

HRESULT iQVNxtFilter::GetSegment(ULONG index, IMalloc *allocator, WCHAR **sourceText, DWORD **sourceMarks,
                                 WCHAR **targetText, DWORD **targetMarks) {
  if (!allocator || !sourceText || !sourceMarks || !targetText || !targetMarks) return E_POINTER;
  *sourceText = *targetText = nullptr;
  *sourceMarks = *targetMarks = nullptr;
  return Guarded([&] {
    return ReadBoth(index, allocator, sourceText, sourceMarks, nullptr, nullptr, targetText, targetMarks, nullptr,
                    nullptr);
  });
}

HRESULT iQVNxtFilter::GetSettingsPage(IPropertyPage **) { return E_NOTIMPL; }
HRESULT iQVNxtFilter::GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) { return E_NOTIMPL; }
HRESULT iQVNxtFilter::IsOpenFile(const WCHAR *) { return E_NOTIMPL; }

// ---- pairs ---------------------------------------------------------------------------------

// Transit files are XML: a pair whose files are no XML documents is another filter's (the
// language files of the older Transit format, a text file beside a language file), and a
// claim of 1 would tie with that filter's and take the pair from it only to refuse it.
HRESULT iQVNxtFilter::IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) {
  if (!sourcePath || !targetPath || !score) return E_POINTER;
  *score = 0;
  // Flags 3 test both files. Besides giving score 2, the test stores the languages of the two
  // extensions, although nothing is opened yet.
  if (Guarded([&] { return PrefetchPair(3, sourcePath, targetPath); }) == S_OK) {
    *score = 2;
    return S_OK;
  }
  if (Guarded([&] { return LooksLikeXml(sourcePath) && LooksLikeXml(targetPath) ? S_OK : S_FALSE; }) == S_OK)
    *score = 1;
  return S_OK;
}

HRESULT iQVNxtFilter::PrefetchPair(DWORD flags, const WCHAR *sourcePath, const WCHAR *targetPath) {
  // This value is returned when neither flag bit is set, so a call that asks for no side fails.
  HRESULT hr = E_FAIL;
  if (flags & 1) {
    if (!sourcePath) return E_POINTER;
    hr = TestFile(sourcePath);
    if (FAILED(hr)) return hr;
    // Stored as soon as the source passes and before the target is tested; an extension that names
    // no language leaves the present one.
    source.SetLanguage(LanguageFromExtension(FileExtension(sourcePath), source.Language()));
  }
  if (flags & 2) {
    if (!targetPath) return E_POINTER;
    hr = TestFile(targetPath);
    if (FAILED(hr)) return hr;
    target.SetLanguage(LanguageFromExtension(FileExtension(targetPath), target.Language()));
  }
  return hr;
}

HRESULT iQVNxtFilter::Prefetch(DWORD flags, const WCHAR *path) {
  // The same path goes to both sides, so the flag bits choose which side takes its language: 1 the
  // source, 2 the target, 3 both.
  return Guarded([&] { return PrefetchPair(flags & 3, path, path); });
}

HRESULT iQVNxtFilter::OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *) {
  if (!sourcePath || !targetPath) return E_POINTER;
  return Guarded([&] {
    ReleaseAndNull(errorInfo);
    // A file already loaded is kept with what was written into it; only new paths are read.
    bool sourceOk = source.IsFile(sourcePath);
    // Handles a pair opened the other way round. With A as source and B as target, opening B and A
    // swaps the two sides, so neither file is read again and changes made in memory survive.
    if (!sourceOk && target.IsFile(sourcePath)) {
      source.SwapWith(target);
      sourceOk = true;
    }
    XML_REFUSAL why;
    if (!sourceOk) {
      IQVXmlDocument *doc = nullptr;
      sourceOk = SUCCEEDED(LoadNxtDocument(sourcePath, &doc, &why));
      // Attach must take its own reference, because the local one is dropped right after it.
      source.Attach(doc);
      if (doc) doc->Release();
    }
    bool targetOk = target.IsFile(targetPath);
    bool targetRefused = false;
    // The target is not loaded once the source was refused, so "why" still holds the source's
    // reason.
    if (!targetOk && sourceOk) {
      IQVXmlDocument *doc = nullptr;
      targetOk = SUCCEEDED(LoadNxtDocument(targetPath, &doc, &why));
      targetRefused = !targetOk;
      target.Attach(doc);
      if (doc) doc->Release();
    }
    // Both sides must be loaded before either gets its path, and the pair is recorded as open only
    // after both SetFile calls return S_OK.
    if (sourceOk && targetOk && source.SetFile(sourcePath) == S_OK && target.SetFile(targetPath) == S_OK) {
      SetOpenFilePair(sourcePath, targetPath);
      return S_OK;
    }
    // Close has to come before the new error is made, because it releases errorInfo and would drop
    // the reason just stored.
    Close();
    ClearOpenFiles();
    errorInfo = NewRefusalInfo(*texts, GUID_NULL, why);
    // The check run names the source file; a refused target file is named in the detail.
    if (errorInfo && targetRefused) {
      BSTR detail = nullptr;
      std::u16string text = targetPath;
      // Puts the target path before the reason, as in "path: reason"; without a description the
      // path stands alone.
      if (SUCCEEDED(errorInfo->GetDescription(&detail)) && detail) text += std::u16string(u": ") + detail;
      SysFreeString(detail);
      errorInfo->SetDescription(text.c_str());
    }
    return E_FAIL;
  });
}

HRESULT iQVNxtFilter::FindPartner(ULONG index, const WCHAR *path, IMalloc *allocator, WCHAR **partner,
                                  ULONG *length) {
  if (!path || !allocator || !partner || !length) return E_POINTER;
  *partner = nullptr;
  return Guarded([&] {
    std::u16string found;
    // S_FALSE from the search becomes an error here, so a caller counting the index upwards sees
    // the end of the list as E_INVALIDARG, the same code as for a path without an extension.
    if (FindPartnerFile(index, path, found) != S_OK) return E_INVALIDARG;
    // The block comes from the caller's allocator and has room for the terminator, which the
    // returned length leaves out.
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((found.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
    *partner = copy;
    *length = static_cast<ULONG>(found.size());
    return S_OK;
  });
}

HRESULT iQVNxtFilter::IsOpenPair(const WCHAR *sourcePath, const WCHAR *targetPath) {
  return IsSameFilePair(sourcePath, targetPath);
}

// ---- IImportFilterEdit ---------------------------------------------------------------------

HRESULT iQVNxtFilter::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (!allocator || !segment) return E_POINTER;
  *segment = CODED_SEGMENT{};
  return Guarded([&] {
    // The lengths are collected in locals and reach the record only when both sides were read, so
    // a failed call leaves them 0.
    ULONG sourceLength = 0, targetLength = 0;
    HRESULT hr = ReadBoth(index, allocator, &segment->sourceText, &segment->sourceMarks, &segment->sourceStyles,
                          &sourceLength, &segment->targetText, &segment->targetMarks, &segment->targetStyles,
                          &targetLength);
    if (hr != S_OK) {
      *segment = CODED_SEGMENT{};
      return E_FAIL;
    }
    segment->sourceLength = sourceLength;
    segment->targetLength = targetLength;
    return S_OK;
  });
}

HRESULT iQVNxtFilter::SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) {
  // Writing goes to the target side alone; the source is only read.
  return Guarded([&] { return target.SetSegmentText(index, text, marks, length); });
}

HRESULT iQVNxtFilter::GetSegmentRecord(ULONG, SEGMENT_STYLE *) { return E_NOTIMPL; }

HRESULT iQVNxtFilter::GetSourceTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) {
  return Guarded([&] { return source.GetTags(index, position, count, allocator, text, length); });
}

HRESULT iQVNxtFilter::GetTargetTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                                   ULONG *length) {
  return Guarded([&] { return target.GetTags(index, position, count, allocator, text, length); });
}

// ---- IImportSaveMultiple -------------------------------------------------------------------

HRESULT iQVNxtFilter::GetFileName(ULONG part, WCHAR *buffer, ULONG *length, BOOL *canSave) {
  if (!buffer || !length) return E_POINTER;
  CFileNXT *file = Side(part);
  if (!file) return E_INVALIDARG;
  if (!file->Document()) return S_FALSE;
  // Part 0 asks for capability 6, which HasCapability denies, and part 1 for 7, which it grants.
  // The flag is set before the size check, so it is valid even when the buffer is too small.
  if (canSave) *canSave = HasCapability(part == 0 ? 6 : 7) == S_OK;
  const std::u16string &name = file->FileName();
  const ULONG needed = static_cast<ULONG>(name.size());
  // Asks for two units beyond the name although the copy writes one terminator: a name of 10
  // characters needs a length of 12, and success then returns 10.
  if (*length < needed + 2) {
    *length = needed + 2;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *length = needed;
  return S_OK;
}

HRESULT iQVNxtFilter::SaveTo(ULONG part, IStream *stream, DWORD) {
  if (!stream) return E_POINTER;
  CFileNXT *file = Side(part);
  if (!file) return E_INVALIDARG;
  if (!file->Document()) return E_FAIL;
  // Writes the document as it stands in memory, for either part; HasCapability is not asked here.
  return Guarded([&] { return file->Document()->Save(stream); });
}

// ---- IImportCapabilities -------------------------------------------------------------------

HRESULT iQVNxtFilter::Supports(REFIID riid) {
  // QueryInterface also hands out IImportFilterPrefetch and IImportCapabilities, but this list
  // leaves them out, so a new interface has to be considered in both places.
  return IsEqualGuid(riid, IID_IImportFilterEdit) || IsEqualGuid(riid, IID_IImportFilterPair) ||
                 IsEqualGuid(riid, IID_IImportSaveMultiple)
             ? S_OK
             : E_NOINTERFACE;
}

HRESULT iQVNxtFilter::HasCapability(ULONG capability) {
  // GetFileName relies on 7 being here and 6 being absent to report the target as savable and the
  // source as not.
  return capability == 1 || capability == 2 || capability == 7 || capability == 8 ? S_OK : S_FALSE;
}

// ---- scripting -----------------------------------------------------------------------------

HRESULT iQVNxtFilter::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // This filter's names are tried first, so "Name", which is in both lists, resolves to its own
  // member. An id below kNameMember is not accepted and the base looks the name up.
  if (FindDispIDInList(name, grfdex, id, kNameMember - 3, kOwnMembers) == S_OK && *id >= kNameMember) return S_OK;
  return bQVImportPlugin::GetDispID(name, grfdex, id);
}

HRESULT iQVNxtFilter::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&] {
    if (id == kNameMember) return VariantSetString(result, Name());
    if (id == kIsDebugMember) {
      // A caller that discards the value may pass no result, and the call still succeeds.
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
      }
      return S_OK;
    }
    return bQVImportPlugin::InvokeEx(id, lcid, flags, params, result, excep, caller);
  });
}

HRESULT iQVNxtFilter::Construct(DISPPARAMS *, VARIANT *result) {
  auto *fresh = new (std::nothrow) iQVNxtFilter;
  if (!fresh) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // Drops the reference held since creation, so the object lives on only through the one in the
  // result; if storing it failed, this frees it.
  fresh->Release();
  return hr;
}

// ---- the settings page -----------------------------------------------------------------------

bool iQVNxtFilter::Create(HWND) { return false; }

// A null template of size 0 goes with Create returning false: the filter has no settings page to
// show.
const DLGTEMPLATE *iQVNxtFilter::GetTemplate(DWORD *size) {
  if (size) *size = 0;
  return nullptr;
}

int iQVNxtFilter::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  // lstrcpynW cuts the name to capacity - 1 characters and adds the terminator, so the result is
  // the length written: "QVNxtFilter" with capacity 5 gives "QVNx" and 4.
  return lstrlenW(lstrcpynW(buffer, Name(), capacity));
}

int iQVNxtFilter::GetHelpFile(WCHAR *buffer, int capacity) {
  // An empty string and a length of 0 tell the caller that there is no help file.
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}
