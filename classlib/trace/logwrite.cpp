// The log-writing routines over ILogFile and ISequentialStream.
#include "trace/logwrite.h"

#include <win32/sync.h>
#include "format/printparam.h"
#include "interfaces/logfile.h"
#include "objects/ask.h"

namespace {
// prefix + the formatted text + CR LF; the length.
int BuildEntry(String &entry, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  String text;
  // A null format counts as empty text, so the entry still carries its prefix and line break.
  int n = text.FormatParams(format ? format : u"", parameters);
  // PutText returns the position after what it wrote, where the next piece starts: prefix "ab" and
  // text "xyz" give 2, then 5, and the entry ends at 7.
  int i = entry.PutText(0, prefix ? prefix : u"", -1);
  i = entry.PutText(i, text.Text(), n);
  return entry.PutText(i, u"\r\n", 2);
}

// The result tells whether the object has an ILogFile, not how the write went; LogWriteAt turns to
// the stream only when it is false.
bool WriteToLog(IUnknown *object, DWORD level, const String &entry, int n) {
  ILogFile *log = Ask<ILogFile>(object, IID_ILogFile);
  if (!log) return false;
  log->Write(level, entry.Text(), n);
  log->Release();
  return true;
}

bool WriteToStream(IUnknown *object, const String &entry, int n) {
  ISequentialStream *stream = Ask<ISequentialStream>(object, IID_ISequentialStream);
  if (!stream) return false;
  ULONG written = 0;
  // The stream counts bytes, not characters: 7 UTF-16 units go out as 14 bytes, in one call so
  // that the entry stays whole.
  stream->Write(entry.Text(), static_cast<ULONG>(n) * sizeof(WCHAR), &written);
  stream->Release();
  return true;
}

void LogWriteAt(IUnknown *object, DWORD level, const WCHAR *prefix, const WCHAR *format,
                const CPrintParam &parameters) {
  if (!object) return;
  String entry;
  int n = BuildEntry(entry, prefix, format, parameters);
  if (!WriteToLog(object, level, entry, n)) WriteToStream(object, entry, n);
}
}  // namespace

void LogWriteLevel(IUnknown *object, DWORD level, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteAt(object, level, nullptr, format, parameters);
}

void LogWriteError(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteAt(object, kLogError, prefix, format, parameters);
}

void LogWriteWarning(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteAt(object, kLogWarning, prefix, format, parameters);
}

void LogWriteInfo(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteAt(object, kLogInfo, prefix, format, parameters);
}

void LogWriteDebug(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  LogWriteAt(object, 100, prefix, format, parameters);
}

void LogWriteText(IUnknown *object, const WCHAR *prefix, const WCHAR *format, const CPrintParam &parameters) {
  if (!object) return;
  String entry;
  // WriteToStream takes entry by reference, and the arguments are evaluated before its body runs,
  // so it sees the text BuildEntry has just put there.
  WriteToStream(object, entry, BuildEntry(entry, prefix, format, parameters));
}

UnlockMutex::~UnlockMutex() {
  // A null handle is skipped. The guard must end on the thread that owns the mutex; the handle
  // itself stays open.
  if (mutex) ReleaseMutex(mutex);
}
