// The editor module's interface texts and its log entries.
#pragma once
#include "lang/multilang.h"

class CPrintParam;

enum : UINT {
  IDS_LOG_ERROR = 250,
  IDS_LOG_WARNING = 251,
  IDS_LOG_INFO = 252,
  IDS_CHANGE_LOG = 277,
};

// The module's one text binding (bound at process attach).
bMultiLangModule &EditorTexts();
const WCHAR *EditorText(UINT number);

// One entry at level 10, 20 or 30, prefixed with text 250, 251 or 252.
void LogError(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters);
void LogWarning(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters);
void LogInfo(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters);
// The prefix (when given), the formatted text and CR LF as UTF-16 to the sink's
// ISequentialStream; nothing when it has none. What a log sink without ILogFile gets.
void WriteLineToStream(IUnknown *sink, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters);
