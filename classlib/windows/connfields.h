// The connection fields of a database source's page (server, database, user, password and
// statement), by the numbers of their controls, read into and shown from connection parts.
#pragma once
#include <win32/win32.h>

#include "objects/connecttext.h"

struct CONNECTION_FIELDS {
  int host, database, user, password, query;
};

// The fields' texts into their parts; the other parts stay as they are.
void ReadConnectionFields(HWND window, const CONNECTION_FIELDS &fields, CConnectText &parts);
// The parts into their fields.
void ShowConnectionFields(HWND window, const CONNECTION_FIELDS &fields, const CConnectText &parts);
