// The relations module's explanation channel: an outside debug viewer that registers its
// object in this process's running-object table receives the module's trace; without one
// every write is dropped. Every failure of the viewer stays silent.
#pragma once
#include <cstddef>
#include <win32/com.h>

class CPrintParam;

// The viewer's class, as registered in the running-object table.
QV_DEFINE_GUID(CLSID_QVTermLinksViewer, 0x2858A8CD, 0xC9D3, 0x85D6, 0xAE, 0xAC, 0xBD, 0x15, 0xB4, 0x5B, 0xA5, 0x89);

class CDebugViewer {
 public:
  CDebugViewer() = default;
  CDebugViewer(const CDebugViewer &) = delete;
  CDebugViewer &operator=(const CDebugViewer &) = delete;
  ~CDebugViewer() { Disconnect(); }

  // Looks for the viewer (the class text set at load; empty: never).
  void Connect();
  void Disconnect();
  void SetClassText(const WCHAR *text);
  bool IsViewerHeld() const { return viewer != nullptr; }
  // A buffer to write to.
  bool Connected() const { return buffer != nullptr; }

  void Write(const WCHAR *text, size_t length);
  void WriteLine(const WCHAR *format, const CPrintParam &parameters);
  // Null returns to the default (the integer 0 is sent).
  void SetStyle(const WCHAR *style) { Put(u"CurrentStyle", style); }
  void SetArea(const WCHAR *area) { Put(u"CurrentArea", area); }

 private:
  void Put(const WCHAR *property, const WCHAR *value);

  WCHAR classText[40] = u"{2858A8CD-C9D3-85D6-AEAC-BD15B45BA589}";
  IDispatchEx *viewer = nullptr;
  IDispatchEx *buffer = nullptr;
};

// The module's one channel.
CDebugViewer &DebugViewer();

// "Debug: FetchRelations = <count>" and CR LF to the host's log file at level 100.
void LogWriteFetchRelations(IUnknown *log, unsigned count);
