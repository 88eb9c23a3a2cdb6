/*
 * Carries the connection texts between a page's controls and a CConnectText, one function for each
 * direction; the caller supplies the control numbers, so differently numbered pages can share it,
 * and both functions cover the same five parts, so a further field needs a line in each.
 */
#include "windows/connfields.h"

#include "windows/pagehelpers.h"

void ReadConnectionFields(HWND window, const CONNECTION_FIELDS &fields, CConnectText &parts) {
  parts.Set(CConnectText::kHost, ControlText(window, fields.host));
  parts.Set(CConnectText::kDataBase, ControlText(window, fields.database));
  parts.Set(CConnectText::kUser, ControlText(window, fields.user));
  parts.Set(CConnectText::kPassword, ControlText(window, fields.password));
  parts.Set(CConnectText::kSQL, ControlText(window, fields.query));
}

void ShowConnectionFields(HWND window, const CONNECTION_FIELDS &fields, const CConnectText &parts) {
  SetDlgItemTextW(window, fields.host, parts.Host().c_str());
  SetDlgItemTextW(window, fields.database, parts.DataBase().c_str());
  SetDlgItemTextW(window, fields.user, parts.User().c_str());
  SetDlgItemTextW(window, fields.password, parts.Password().c_str());
  SetDlgItemTextW(window, fields.query, parts.SQL().c_str());
}
