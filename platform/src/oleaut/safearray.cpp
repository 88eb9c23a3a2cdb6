// SAFEARRAY: descriptors with hidden type data in front, column-major element storage, owned elements.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include "oleaut/internal.h"

namespace {

// Every descriptor is preceded by 16 bytes: an IID (FADF_HAVEIID) or, in its last four
// bytes, the VARTYPE (FADF_HAVEVARTYPE), as Windows lays it out.
constexpr size_t kPrefix = 16;
// Upper limit of one array's element storage; keeps every size product far from wrapping.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFu;
// Marks element storage that did not come from this code's heap allocation. SafeArrayDestroy does
// not free such storage, and SafeArrayCopy drops the flags because a copy has its own heap block.
constexpr USHORT kAllocationFlags = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr ULONG kMaxLocks = 0xFFFF;

// The bounds array ends the descriptor and grows with the number of dimensions, so
// sizeof(SAFEARRAY) would be wrong here.
size_t DescriptorBytes(UINT dims) { return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND); }

// Returns a pointer behind the hidden prefix, so the block must be released through
// FreeDescriptor. Zeroed memory means no locks and no data yet.
SAFEARRAY *AllocateDescriptor(UINT dims) {
  auto *block = static_cast<char *>(std::calloc(1, kPrefix + DescriptorBytes(dims)));
  return block ? reinterpret_cast<SAFEARRAY *>(block + kPrefix) : nullptr;
}

char *PrefixOf(SAFEARRAY *psa) { return reinterpret_cast<char *>(psa) - kPrefix; }

void FreeDescriptor(SAFEARRAY *psa) { std::free(PrefixOf(psa)); }

// Number of elements, or false when it would pass the storage limit.
bool CountElements(const SAFEARRAY *psa, uint64_t *count) {
  uint64_t total = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    total *= psa->rgsabound[i].cElements;
    // Checked after each dimension: the byte size so far is at most kMaxDataBytes, so the next
    // 32-bit factor cannot overflow 64 bits. A dimension of 0 elements makes the count 0.
    if (total * psa->cbElements > kMaxDataBytes) return false;
  }
  *count = total;
  return true;
}

// Does no range check; the index must come from ElementIndex or stay below the count.
char *Cell(const SAFEARRAY *psa, uint64_t index) { return static_cast<char *>(psa->pvData) + index * psa->cbElements; }

// Gives up what elements [first, first + count) own and zeroes them.
void ClearElements(SAFEARRAY *psa, uint64_t first, uint64_t count) {
  if (!psa->pvData || !count) return;
  for (uint64_t i = first; i < first + count; ++i) {
    char *cell = Cell(psa, i);
    if (psa->fFeatures & FADF_BSTR) {
      SysFreeString(*reinterpret_cast<BSTR *>(cell));
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      if (IUnknown *unknown = *reinterpret_cast<IUnknown **>(cell)) unknown->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT *>(cell));
    }
  }
  // Zeroing leaves null pointers and empty variants, so clearing the same cells again releases
  // nothing twice.
  std::memset(Cell(psa, first), 0, count * psa->cbElements);
}

// Copies element `index` of src into the zeroed cell of dst, taking its own share.
HRESULT CopyElement(const SAFEARRAY *src, SAFEARRAY *dst, uint64_t index) {
  const char *from = Cell(src, index);
  char *to = Cell(dst, index);
  if (src->fFeatures & FADF_BSTR) {
    const BSTR text = *reinterpret_cast<const BSTR *>(from);
    if (!text) return S_OK;
    // Copying by byte length keeps embedded zero characters and odd lengths, which a copy up to
    // the terminator would lose.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
    if (!copy) return E_OUTOFMEMORY;
    *reinterpret_cast<BSTR *>(to) = copy;
    return S_OK;
  }
  if (src->fFeatures & FADF_VARIANT) {
    return VariantCopy(reinterpret_cast<VARIANT *>(to), reinterpret_cast<const VARIANT *>(from));
  }
  std::memcpy(to, from, src->cbElements);
  // The pointer was copied as raw bytes, so the new cell needs a reference of its own.
  if (src->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    if (IUnknown *unknown = *reinterpret_cast<IUnknown *const *>(from)) unknown->AddRef();
  }
  return S_OK;
}

// Position of the element named by `indices` (indices[0] is the first dimension and varies fastest).
HRESULT ElementIndex(const SAFEARRAY *psa, const LONG *indices, uint64_t *index) {
  if (!psa || !indices || !psa->cDims) return E_INVALIDARG;
  uint64_t position = 0, stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    // The descriptor stores the last dimension first, so the lookup runs backwards. For dimensions
    // of 3 and 4 elements with lower bound 0, indices (2, 1) give 2 * 1 + 1 * 3 = 5.
    const SAFEARRAYBOUND &bound = psa->rgsabound[psa->cDims - 1 - i];
    // The 64-bit subtraction cannot overflow even for extreme indices and bounds. A dimension
    // without elements rejects each index.
    const int64_t offset = static_cast<int64_t>(indices[i]) - bound.lLbound;
    if (offset < 0 || offset >= static_cast<int64_t>(bound.cElements)) return DISP_E_BADINDEX;
    position += static_cast<uint64_t>(offset) * stride;
    stride *= bound.cElements;
  }
  *index = position;
  return S_OK;
}

// Assigns fFeatures outright, so it belongs on a fresh descriptor. Interface arrays fill the
// prefix with an IID and leave no room for a VARTYPE; SafeArrayGetVartype tells those two types
// apart by their flags.
void SetHiddenType(SAFEARRAY *psa, VARTYPE vt) {
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    psa->fFeatures = FADF_HAVEIID | (vt == VT_UNKNOWN ? FADF_UNKNOWN : FADF_DISPATCH);
    std::memcpy(PrefixOf(psa), vt == VT_UNKNOWN ? &IID_IUnknown : &IID_IDispatch, sizeof(IID));
    return;
  }
  psa->fFeatures = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) psa->fFeatures |= FADF_BSTR;
  if (vt == VT_VARIANT) psa->fFeatures |= FADF_VARIANT;
  const DWORD stored = vt;
  std::memcpy(PrefixOf(psa) + kPrefix - sizeof stored, &stored, sizeof stored);
}

}  // namespace

// Takes the bounds first dimension first and returns null for a type without an element size, for
// bad dimensions, for too much data or when memory runs out.
SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND *bounds) {
  const ULONG size = qv::oleaut::ElementSize(vt);
  // The dimension count is stored in 16 bits, hence the upper limit.
  if (!bounds || !dims || dims > 0xFFFF || !size) return nullptr;
  SAFEARRAY *psa = AllocateDescriptor(dims);
  if (!psa) return nullptr;
  psa->cDims = static_cast<USHORT>(dims);
  psa->cbElements = size;
  SetHiddenType(psa, vt);
  // The descriptor keeps the bounds last dimension first.
  for (UINT i = 0; i < dims; ++i) psa->rgsabound[dims - 1 - i] = bounds[i];
  uint64_t count = 0;
  // An array with no elements still gets a block, so pvData is not null. Zeroed cells are valid
  // empty strings, interfaces and variants.
  if (!CountElements(psa, &count) || !(psa->pvData = std::calloc(count ? count : 1, size))) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound = {elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY *psa) {
  if (!psa) return S_OK;
  // A lock means someone may hold a pointer into the data, so nothing is released.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  uint64_t count = 0;
  // The elements must give up what they own before their storage is freed.
  if (CountElements(psa, &count)) ClearElements(psa, 0, count);
  if (!(psa->fFeatures & kAllocationFlags)) std::free(psa->pvData);
  FreeDescriptor(psa);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY *psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT dim, LONG *lower) {
  if (!psa || !lower) return E_INVALIDARG;
  // Dimensions are numbered from 1 here, so with two dimensions, dimension 1 is rgsabound[1].
  if (!dim || dim > psa->cDims) return DISP_E_BADINDEX;
  *lower = psa->rgsabound[psa->cDims - dim].lLbound;
  return S_OK;
}

// The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
// gives one less than its lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT dim, LONG *upper) {
  if (!psa || !upper) return E_INVALIDARG;
  if (!dim || dim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND &bound = psa->rgsabound[psa->cDims - dim];
  *upper = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
  return S_OK;
}

// The stored VARTYPE is used first, then the interface, string and variant flags. Plain data
// without a stored type cannot be named and fails.
HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *vt) {
  if (!psa || !vt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD stored = 0;
    std::memcpy(&stored, PrefixOf(psa) + kPrefix - sizeof stored, sizeof stored);
    *vt = static_cast<VARTYPE>(stored);
  } else if (psa->fFeatures & FADF_HAVEIID) {
    *vt = (psa->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_BSTR) {
    *vt = VT_BSTR;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *vt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

// Locks are counted, not exclusive. While the count is above zero, SafeArrayDestroy and
// SafeArrayRedim refuse to work.
HRESULT SafeArrayLock(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks >= kMaxLocks) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  if (!psa->cLocks) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Each success takes one lock, which the caller gives back with SafeArrayUnaccessData; on failure
// the data pointer is null.
HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **data) {
  if (!psa || !data) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(psa);
  *data = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *psa) { return SafeArrayUnlock(psa); }

// Hands out the cell itself without taking a lock. The array still owns the contents, and a later
// SafeArrayRedim can move the storage and leave the pointer dangling.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *indices, void **data) {
  if (!data) return E_INVALIDARG;
  uint64_t index = 0;
  const HRESULT hr = ElementIndex(psa, indices, &index);
  if (FAILED(hr)) return hr;
  *data = Cell(psa, index);
  return S_OK;
}

// Stores the array's own copy or reference, so the caller keeps ownership of what it passed in.
HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *indices, void *value) {
  uint64_t index = 0;
  HRESULT hr = ElementIndex(psa, indices, &index);
  if (FAILED(hr)) return hr;
  char *cell = Cell(psa, index);
  // Strings and interfaces are passed as themselves, everything else by address.
  if (psa->fFeatures & FADF_BSTR) {
    const BSTR text = static_cast<BSTR>(value);
    BSTR copy = nullptr;
    // The copy is made before the old string is freed, because the caller may pass the very string
    // held in this cell. A null string empties the cell.
    if (text && !(copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)))) {
      return E_OUTOFMEMORY;
    }
    SysFreeString(*reinterpret_cast<BSTR *>(cell));
    *reinterpret_cast<BSTR *>(cell) = copy;
    return S_OK;
  }
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto *unknown = static_cast<IUnknown *>(value);
    // The new reference is taken before the old one is released, so storing the same object again
    // cannot destroy it in between.
    if (unknown) unknown->AddRef();
    IUnknown *&slot = *reinterpret_cast<IUnknown **>(cell);
    if (slot) slot->Release();
    slot = unknown;
    return S_OK;
  }
  // Null is allowed above, where it empties the cell, but here the value is an address to read
  // from.
  if (!value) return E_INVALIDARG;
  if (psa->fFeatures & FADF_VARIANT) {
    return VariantCopy(reinterpret_cast<VARIANT *>(cell), static_cast<const VARIANT *>(value));
  }
  std::memcpy(cell, value, psa->cbElements);
  return S_OK;
}

// The caller receives its own string copy, reference or variant and has to release it. The target
// is overwritten without being released first.
HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *indices, void *value) {
  if (!value) return E_INVALIDARG;
  uint64_t index = 0;
  const HRESULT hr = ElementIndex(psa, indices, &index);
  if (FAILED(hr)) return hr;
  const char *cell = Cell(psa, index);
  if (psa->fFeatures & FADF_BSTR) {
    const BSTR text = *reinterpret_cast<const BSTR *>(cell);
    BSTR copy = nullptr;
    if (text && !(copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)))) {
      return E_OUTOFMEMORY;
    }
    *static_cast<BSTR *>(value) = copy;
    return S_OK;
  }
  if (psa->fFeatures & FADF_VARIANT) {
    // The target may be uninitialised memory, and VariantCopy clears its destination before
    // writing to it.
    VariantInit(static_cast<VARIANT *>(value));
    return VariantCopy(static_cast<VARIANT *>(value), reinterpret_cast<const VARIANT *>(cell));
  }
  std::memcpy(value, cell, psa->cbElements);
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    if (IUnknown *unknown = *static_cast<IUnknown **>(value)) unknown->AddRef();
  }
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!psa) return S_OK;
  uint64_t count = 0;
  if (!psa->cDims || !CountElements(psa, &count)) return E_INVALIDARG;
  SAFEARRAY *result = AllocateDescriptor(psa->cDims);
  if (!result) return E_OUTOFMEMORY;
  // Copies the hidden type data, the descriptor and its bounds in one go. The lock count and data
  // pointer come along too and must be reset, or the copy would share the source's storage.
  std::memcpy(PrefixOf(result), PrefixOf(psa), kPrefix + DescriptorBytes(psa->cDims));
  result->fFeatures = psa->fFeatures & ~kAllocationFlags;
  result->cLocks = 0;
  result->pvData = nullptr;
  if (psa->pvData) {
    // Zeroed cells let SafeArrayDestroy clean up a half-finished copy: the elements not reached
    // yet own nothing.
    result->pvData = std::calloc(count ? count : 1, psa->cbElements);
    HRESULT hr = result->pvData ? S_OK : E_OUTOFMEMORY;
    for (uint64_t i = 0; i < count && SUCCEEDED(hr); ++i) hr = CopyElement(psa, result, i);
    if (FAILED(hr)) {
      SafeArrayDestroy(result);
      return hr;
    }
  }
  *copy = result;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *lastBound) {
  if (!psa || !lastBound || !psa->cDims) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  uint64_t oldCount = 0, newCount = 0;
  if (!CountElements(psa, &oldCount)) return E_INVALIDARG;
  // The last dimension varies slowest, so it owns a tail of the storage.
  const SAFEARRAYBOUND old = psa->rgsabound[0];
  // The new bound is put in place just so that CountElements can measure it, then taken out again.
  // The descriptor keeps describing the old storage until the new block is there.
  psa->rgsabound[0] = *lastBound;
  if (!CountElements(psa, &newCount)) {
    psa->rgsabound[0] = old;
    return E_OUTOFMEMORY;
  }
  psa->rgsabound[0] = old;
  // Dropped elements are released before the block shrinks, while they can still be reached. Going
  // from 3 by 4 to 3 by 2 clears elements 6 to 11 and leaves 0 to 5 where they are.
  if (newCount < oldCount) ClearElements(psa, newCount, oldCount - newCount);
  void *data = std::realloc(psa->pvData, (newCount ? newCount : 1) * psa->cbElements);
  if (!data) {
    if (newCount > oldCount) return E_OUTOFMEMORY;
    data = psa->pvData;  // shrinking in place is fine: the old block is large enough
  }
  psa->pvData = data;
  // realloc does not initialise the added part, and stray bytes there would later be taken for
  // strings or interfaces to release.
  if (newCount > oldCount) std::memset(Cell(psa, oldCount), 0, (newCount - oldCount) * psa->cbElements);
  psa->rgsabound[0] = *lastBound;
  return S_OK;
}
