// Data objects as a drag-and-drop source hands them over: offers of formats with their
// bytes, and the bytes of a CF_HDROP list of file names.
#pragma once
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Builds a data object holding one memory block per offer. The caller owns the returned reference.
inline IDataObject *MakeObject(const std::vector<std::pair<UINT, std::vector<BYTE>>> &offers) {
  IDataObject *data = nullptr;
  EXPECT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data)), S_OK);
  for (const auto &offer : offers) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, offer.second.size());
    // A moveable block is only a handle; it has to be locked to get an address.
    std::memcpy(GlobalLock(block), offer.second.data(), offer.second.size());
    GlobalUnlock(block);
    FORMATETC format{static_cast<CLIPFORMAT>(offer.first), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    // TRUE passes the block to the data object, which frees it later, so it must not be freed
    // here.
    EXPECT_EQ(data->SetData(&format, &medium, TRUE), S_OK);
  }
  return data;
}

inline std::vector<BYTE> Hdrop(const std::vector<std::u16string> &names) {
  std::vector<BYTE> bytes(sizeof(DROPFILES));
  DROPFILES head{};
  // The offset from the start of the block to the first name, which follows the header directly.
  head.pFiles = sizeof(DROPFILES);
  head.fWide = TRUE;
  std::memcpy(bytes.data(), &head, sizeof head);
  for (const auto &name : names) {
    auto *p = reinterpret_cast<const BYTE *>(name.c_str());
    // Each name goes in with its closing zero: u"a.b" adds 4 * 2 = 8 bytes.
    bytes.insert(bytes.end(), p, p + (name.size() + 1) * sizeof(WCHAR));
  }
  // These two bytes are one wide zero, the empty name that ends the list.
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

}  // namespace qvtest
