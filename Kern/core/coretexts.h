// The core's interface texts: numbers of the texts it shows and writes, and the one
// interface-text object of the module.
#pragma once
#include "lang/multilang.h"

enum : UINT {
  IDS_PROGRAM_ERROR = 1473,
  IDS_USERDATA_NOT_FOUND = 1474,
  IDS_LOG_ERROR = 1603,
  IDS_LOG_WARNING = 1604,
  IDS_LOG_INFO = 1605,
  // The error list.
  IDS_COLUMN_FIRST = 1302,  // 1302 to 1316: the titles of the table's columns 0 to 14
  IDS_ALL_ERRORS = 1321,
  IDS_PANE_CHANGED = 1331,  // the status panes: "%s: %i" with the number of entries
  IDS_PANE_ALL = 1332,
  IDS_PANE_SHOWN = 1333,
  IDS_PANE_REMAINS = 1426,
  IDS_STATE_ERROR = 1322,
  IDS_STATE_NOERROR = 1323,
  IDS_STATE_KOERROR = 1324,
  IDS_STATE_POTENTIALLY = 1339,      // written for several entries at once
  IDS_STATE_EDITED = 1628,
  IDS_MATCH_FIRST = 1637,            // 1637 to 1645: the bits 0 to 8 of an external match
  IDS_STATE_CLEANED = 1646,
  IDS_STATE_POTENTIALLY_ONE = 1648,  // written by the state change of one entry
  IDS_STATE_REFERENCE = 1650,
  // The check run.
  IDS_RUN_LOADLANGUAGES = 1342,
  IDS_RUN_INITLANGUAGE = 1343,
  IDS_RUN_INITCHECKS = 1344,
  IDS_RUN_CHECKSEGMENTS = 1345,
  IDS_RUN_CLOSING = 1346,
  IDS_RUN_PROCESSFILES = 1347,
  IDS_RUN_IMPORTFILE = 1348,
  IDS_IMPORT_ERROR = 1558,
  IDS_NO_IMPORT_FILTER = 1559,
  IDS_FILE_MISSING = 1564,
  IDS_FILE_UNREADABLE = 1565,
  IDS_IMPORT_REFUSED = 1562,
  IDS_IMPORT_FAILURE_VALUE = 1563,  // the path, and the filter's description of the failure
  IDS_NO_SOURCE_LANGUAGE = 1578,
  IDS_NO_TARGET_LANGUAGE = 1579,
  IDS_PROCESS_FILTER = 1602,
  IDS_TARGET_MISSING = 1607,
  // Projects.
  IDS_OPEN_RECENT_PROJECT = 1555,
  // The check start.
  IDS_READY = 1351,
  IDS_STARTING_ANALYSE = 1352,
  IDS_CHECKS_RUNNING = 1420,
  IDS_CLEAR_RESULTS = 1421,
  // The minutes edit's hints.
  IDS_HINT_MINUTES = 1423,
  IDS_HINT_NEVER = 1424,
  IDS_HELP_FILE = 1461,  // the help file in the "Help" folder
};

bMultiLangModule &CoreTexts();

class bDlg;
class bColoredDialog;
// Runs the core's dialog template modally, in the look's dialog font when the colour part
// holds a draw frame. The dialog's result; 0 when the template is missing or refused.
int DoCoreDialogModal(bDlg &dialog, const bColoredDialog &colors, UINT templateId, HWND owner);
