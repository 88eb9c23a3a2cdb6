// The clipboard with other X programs.
#include "user/backend/x11_display.h"

namespace qv::user::backend {

void XDisplay::ClipboardOwned(const std::vector<UINT> &) {}
bool XDisplay::ReadForeignClipboard(UINT, std::vector<BYTE> &) { return false; }
void XDisplay::HandleSelectionEvent(XEvent &) {}

}  // namespace qv::user::backend
