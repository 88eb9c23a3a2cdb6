// The class table: registration and lookup by name or atom and instance.
#pragma once
#include "user/core/state.h"

namespace qv::user {

// Lock held. A local class of the instance, else a global or system class.
std::shared_ptr<WndClass> FindClass(LPCWSTR name, HINSTANCE instance);
// Registers a class of the window system itself (the desktop, message-only windows).
void RegisterSystemClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra);
// The standard controls, registered on the first class lookup.
void RegisterListControls();  // ListBox, ComboLBox, ComboBox, ScrollBar (controls/listbox.cpp)

}  // namespace qv::user
