// Drag and drop with other X programs (XDND).
#include "user/backend/x11_display.h"

namespace qv::user::backend {

void XDisplay::AcceptDrops(Window) {}
void XDisplay::HandleClientMessage(const XClientMessageEvent &) {}

}  // namespace qv::user::backend
