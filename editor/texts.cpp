// The editor module's interface texts and its log entries.
#include "texts.h"

#include "trace/logwrite.h"

// Keeps the single text binding, created on the first call, and writes log entries through it.
// Each log function looks up its level's prefix anew, then passes it with the pattern and
// parameters to the trace writer. The binding has to be bound before texts are read.
bMultiLangModule &EditorTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *EditorText(UINT number) { return EditorTexts().GetString(number, u""); }

void LogError(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters) {
  LogWriteError(object, EditorText(IDS_LOG_ERROR), pattern, parameters);
}
void LogWarning(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters) {
  LogWriteWarning(object, EditorText(IDS_LOG_WARNING), pattern, parameters);
}
void LogInfo(IUnknown *object, const WCHAR *pattern, const CPrintParam &parameters) {
  LogWriteInfo(object, EditorText(IDS_LOG_INFO), pattern, parameters);
}

void WriteLineToStream(IUnknown *sink, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteText(sink, prefix, format, parameters);
}
