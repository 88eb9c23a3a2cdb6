// Control bindings the check modules' settings pages share: one state record (CmdUI) of a
// control written from a settings value (CMDUI_WRITE) or read back into it.
#pragma once
#include <string>
#include <win32/types.h>

class CmdUI;

// A check box bound to a switch: checked when the value is not 0; read back as 0 or 1.
void ExchangeSwitch(CmdUI *ui, int &value);
// An edit bound to a text of any length.
void ExchangeString(CmdUI *ui, std::u16string &value);
// An edit bound to a fixed buffer of room characters; a longer text is cut and closed.
void ExchangeBuffer(CmdUI *ui, WCHAR *buffer, int room);
