// Opening a finished report: with the program the settings name (its parameters with "%1"
// for the report file) or with the system's default handler. The program and parameters
// travel in project and configuration files, so a program is started only after the user
// has confirmed that program with those parameters once; the confirmation is remembered
// per user.
#pragma once
#include <win32/com.h>
#include "objects/arr.h"

// The parameters as one command line: split into arguments (command-line rules), "%1"
// replaced by the path inside each, each argument quoted; empty parameters give the path
// in quotes.
void BuildOpenParameters(const WCHAR *parameters, const WCHAR *path, String &out);

// Whether the user confirmed this program with these parameters before.
bool IsOpenerConfirmed(const WCHAR *program, const WCHAR *parameters);
// Remembers the confirmation; S_OK when stored.
HRESULT RememberOpener(const WCHAR *program, const WCHAR *parameters);

// The built-in texts of the confirmation, for the reports' text tables.
inline constexpr WCHAR kReportOpenCaption[] = u"Open report";
inline constexpr WCHAR kReportOpenQuestion[] =
    u"The report settings name this program to open reports:\r\n\r\n{1}\r\n\r\n"
    u"Start it now and from now on? (No opens the report with the system's default program.)";

// The confirmation question: caption, and text whose "{1}" stands for the program with its
// parameters. The caller's interface texts.
struct REPORT_OPEN_TEXTS {
  const WCHAR *caption;
  const WCHAR *question;
};

// Opens the report: a program that is set and confirmed (asked now when it was not, the
// answer Yes remembered) is started with the built parameters; otherwise, or when it
// fails to start, the default handler opens the path. S_OK when something was started,
// E_FAIL when nothing could be.
HRESULT OpenReportFile(HWND owner, const WCHAR *path, const WCHAR *program, const WCHAR *parameters,
                       const REPORT_OPEN_TEXTS &texts);
