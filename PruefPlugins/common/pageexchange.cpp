// Control bindings of the check pages.
#include "pageexchange.h"

#include "objects/strings.h"
#include "windows/cmdui.h"

// Each function moves one value between a page control and its variable, and CMDUI_WRITE in the
// record's flags picks the direction.
void ExchangeSwitch(CmdUI *ui, int &value) {
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(value ? 1 : 0);
  else
    value = ui->GetCheck() ? 1 : 0;
}

void ExchangeString(CmdUI *ui, std::u16string &value) {
  String text;
  if (ui->flags & CMDUI_WRITE) {
    text.WriteText(0, value.c_str(), -1);
    ui->ExchangeText(text);
    return;
  }
  ui->ExchangeText(text);
  value = text.Text();
}

void ExchangeBuffer(CmdUI *ui, WCHAR *buffer, int room) {
  String text;
  if (ui->flags & CMDUI_WRITE) {
    text.WriteText(0, buffer, -1);
    ui->ExchangeText(text);
    return;
  }
  ui->ExchangeText(text);
  WcsCopyLimit(buffer, text.Text(), room);
  // Closes the buffer even after a cut; room must be at least 1, or this writes before it.
  buffer[room - 1] = 0;
}
