// The plain data object (what SHCreateDataObject and OleGetClipboard hand out) and the
// format enumerator: formats with the media given to SetData.
#include <atomic>
#include <new>

#include "oledrag/internal.h"
#include "qvcom/listenum.h"

namespace {

// Formats are handed out as given (a target device, when one is named, stays the giver's).
bool PutFormat(const FORMATETC &format, FORMATETC *out) {
  *out = format;
  // The struct is copied member by member, so ptd in the copy still points at the giver's target
  // device.
  return true;
}
// There is nothing to free: PutFormat allocates nothing, and freeing ptd here would release memory
// the giver still holds.
void ClearFormat(FORMATETC *) {}

using FormatEnum = qv::com::ListEnum<IEnumFORMATETC, IID_IEnumFORMATETC, FORMATETC, FORMATETC, PutFormat, ClearFormat>;

// The medium belongs to the PlainData that keeps the entry. Copying an Entry copies only the
// handle or pointer, so just one of the copies may be released.
struct Entry {
  FORMATETC format;
  STGMEDIUM medium;
};

class PlainData final : public qv::com::Object<qv::com::Answers<IDataObject, IID_IDataObject>> {
 public:
  ~PlainData() {
    // An Entry has no destructor of its own, so the media must be released before the vector goes.
    for (Entry &e : entries_) ReleaseStgMedium(&e.medium);
  }


  // The caller gets a medium of its own to release. A global block is duplicated, but a stream is
  // the stored one with another reference, so its position is shared with the caller.
  HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override {
    if (!format || !medium) return E_INVALIDARG;
    Entry *e = nullptr;
    HRESULT hr = Find(*format, &e);
    if (FAILED(hr)) return hr;
    return qv::ole::CopyMedium(e->medium, *medium);
  }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  // Goes through the same Find as GetData, so both accept the same formats, but copies no medium.
  HRESULT QueryGetData(FORMATETC *format) override {
    if (!format) return E_INVALIDARG;
    Entry *e = nullptr;
    return Find(*format, &e);
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override {
    if (!out) return E_INVALIDARG;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  // With release set, ownership moves only when S_OK is returned. On failure the medium is still
  // the caller's, and MakeDataObject counts on that when it cleans up.
  HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) override {
    if (!format || !medium) return E_INVALIDARG;
    if (medium->tymed != TYMED_HGLOBAL && medium->tymed != TYMED_ISTREAM) return DV_E_TYMED;
    try {
      Entry entry{*format, STGMEDIUM{}};
      // The target device is the caller's memory and may be gone after this call. The tymed is
      // narrowed to the medium really given: a format naming HGLOBAL and ISTREAM with a global
      // block is kept as HGLOBAL only, so Find can't promise a stream.
      entry.format.ptd = nullptr;
      entry.format.tymed = medium->tymed;
      if (release) {
        entry.medium = *medium;
      } else if (HRESULT hr = qv::ole::CopyMedium(*medium, entry.medium); FAILED(hr)) {
        return hr;
      }
      for (Entry &e : entries_) {
        // One entry is kept per format and exact aspect. The tymed is not compared, so a stream
        // replaces a global block of the same format, and the new entry keeps the old one's place
        // in the order.
        if (e.format.cfFormat != format->cfFormat || e.format.dwAspect != format->dwAspect) continue;
        ReleaseStgMedium(&e.medium);
        e = entry;
        return S_OK;
      }
      entries_.push_back(entry);
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    try {
      std::vector<FORMATETC> formats;
      // The formats are copied into a separate list, so a later SetData doesn't change an
      // enumerator already handed out.
      for (const Entry &e : entries_) formats.push_back(e.format);
      *out = new FormatEnum(std::move(formats));
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  // Takes the first entry that fits, in the order they were set. An aspect of 0 matches any entry,
  // the tymed needs one bit in common, and lindex is ignored. An unknown format gives
  // DV_E_FORMATETC; a known one whose aspect or medium doesn't fit gives DV_E_TYMED. The pointer
  // handed back holds only until entries_ changes.
  HRESULT Find(const FORMATETC &format, Entry **out) {
    bool formatSeen = false;
    for (Entry &e : entries_) {
      if (e.format.cfFormat != format.cfFormat) continue;
      formatSeen = true;
      if (!(e.format.dwAspect & format.dwAspect) && format.dwAspect) continue;
      if (!(e.format.tymed & format.tymed)) continue;
      *out = &e;
      return S_OK;
    }
    return formatSeen ? DV_E_TYMED : DV_E_FORMATETC;
  }

  std::vector<Entry> entries_;
};

}  // namespace

namespace qv::ole {

// All or nothing: if one format can't be stored, the whole object is released and *out stays null.
HRESULT MakeDataObject(const std::vector<FormatBytes> &formats, IDataObject **out) {
  *out = nullptr;
  auto *data = new (std::nothrow) PlainData;
  if (!data) return E_OUTOFMEMORY;
  for (const FormatBytes &f : formats) {
    FORMATETC fe{static_cast<CLIPFORMAT>(f.format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = BlockOf(f.bytes);
    if (!medium.hGlobal || FAILED(data->SetData(&fe, &medium, TRUE))) {
      // Serves both failures: a null block is skipped by ReleaseStgMedium, and a block SetData
      // refused is still owned here.
      ReleaseStgMedium(&medium);
      data->Release();
      return E_OUTOFMEMORY;
    }
  }
  *out = data;
  return S_OK;
}

// A null object or one without an enumerator gives an empty list. Formats that can't be fetched or
// read are left out without failing the rest.
std::vector<FormatBytes> Snapshot(IDataObject *data) {
  std::vector<FormatBytes> out;
  IEnumFORMATETC *formats = nullptr;
  if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return out;
  FORMATETC fe;
  ULONG got = 0;
  while (formats->Next(1, &fe, &got) == S_OK && got == 1) {
    if (!(fe.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM))) continue;
    bool seen = false;
    // Only formats already stored count as seen, so when the first entry of a format can't be
    // read, a later entry of the same format still gets its turn.
    for (const FormatBytes &f : out) seen = seen || f.format == fe.cfFormat;
    if (seen) continue;
    // Asks only for media that MediumBytes can read. An entry offering HGLOBAL and GDI has tymed 1
    // | 16 = 17; masked with 1 | 4 = 5 it becomes 1.
    fe.tymed &= TYMED_HGLOBAL | TYMED_ISTREAM;
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fe, &medium))) continue;
    FormatBytes f{fe.cfFormat, {}};
    if (MediumBytes(medium, f.bytes)) out.push_back(std::move(f));
    // The medium is released whether or not its bytes could be read.
    ReleaseStgMedium(&medium);
  }
  formats->Release();
  return out;
}

}  // namespace qv::ole

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC *formats, IEnumFORMATETC **out) {
  // A null array is accepted when count is 0 and gives an empty enumerator.
  if (!out || (count && !formats)) return E_INVALIDARG;
  try {
    *out = new FormatEnum(std::vector<FORMATETC>(formats, formats + count));
    return S_OK;
  } catch (const std::bad_alloc &) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT SHCreateDataObject(const void *folder, UINT count, const void **, IDataObject *inner, REFIID riid,
                           void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Data objects over shell items and wrapped objects are not made here.
  if (folder || count || inner) return E_NOTIMPL;
  auto *data = new (std::nothrow) PlainData;
  if (!data) return E_OUTOFMEMORY;
  HRESULT hr = data->QueryInterface(riid, out);
  // Drops the creating reference. The caller's comes from QueryInterface, so when riid isn't
  // supported this frees the object.
  data->Release();
  return hr;
}
