// GDI objects behind HGDIOBJ/HDC/HICON values: the object base and its handle table.
#pragma once
#include <memory>
#include <win32/gdi.h>

namespace qv::gdi {

// The kinds carry the OBJ_* numbers GetObjectType reports; icons are not GDI objects
// on Windows but share the table here.
enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Dc = OBJ_DC, Palette = OBJ_PAL, Font = OBJ_FONT,
                  Bitmap = OBJ_BITMAP, Region = OBJ_REGION, MemDc = OBJ_MEMDC, ExtPen = OBJ_EXTPEN, Icon = 100 };

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual Kind GetKind() const = 0;
  HANDLE handle = nullptr;  // the table's handle, set by Insert
  bool stock = false;       // stock objects are never deleted
};

// Handles are multiples of 4 above the kernel table's range, never 0.
HANDLE Insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Lookup(HANDLE handle);
bool Remove(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle) {
  auto object = Lookup(handle);
  if (!object || !T::Accepts(object->GetKind())) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// Runs a lambda and turns an escaping allocation failure into `failed`.
template <class F, class R>
R Guard(R failed, F &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

}  // namespace qv::gdi
