// Shared parts of drag and drop and the OLE clipboard: media as bytes, the plain data
// object, the table of drop targets and the offer of a drop to the user's other processes.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <win32/oledrag.h>

namespace qv::ole {

// The bytes of an HGLOBAL or IStream medium; false for other media or a failed read.
bool MediumBytes(const STGMEDIUM &medium, std::vector<BYTE> &out);
// A new global block holding the bytes (null when out of memory).
HGLOBAL BlockOf(const std::vector<BYTE> &bytes);
// A copy of the medium the caller owns (HGLOBAL copied, interfaces referenced).
HRESULT CopyMedium(const STGMEDIUM &from, STGMEDIUM &to);

// Every HGLOBAL or IStream format the object offers, with its bytes.
struct FormatBytes {
  UINT format = 0;
  std::vector<BYTE> bytes;
};
std::vector<FormatBytes> Snapshot(IDataObject *data);
// A plain data object holding the formats as HGLOBAL media.
HRESULT MakeDataObject(const std::vector<FormatBytes> &formats, IDataObject **out);

// The drop target registered for the window or its nearest ancestor that has one
// (referenced), with that window; null when there is none.
IDropTarget *TargetAt(HWND window, HWND *owner);
// A window that accepts files (WS_EX_ACCEPTFILES) at or above `window`; null when none.
HWND FileAcceptorAt(HWND window);
// The window that would take a drop at the point (one with a target, else one accepting
// files), without touching the target: safe from any thread.
HWND DropWindowAt(POINT screen);
// Hands a CF_HDROP drop to a window that accepts files as WM_DROPFILES.
bool PostDroppedFiles(HWND window, IDataObject *data, POINT screen);

// The drop target under a screen point of this process: a registered target, or a window
// accepting files that is offered CF_HDROP. Leave and drop go to whichever it is.
struct Under {
  HWND window = nullptr;
  IDropTarget *target = nullptr;  // referenced
  HWND files = nullptr;           // a window accepting files, when no target
  bool operator==(const Under &o) const { return window == o.window && files == o.files; }
};
Under UnderPoint(POINT screen);
void Release(Under &under);
HRESULT Enter(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect);
HRESULT Over(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect);
void Leave(Under &under);
HRESULT DropOn(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect);

// Offers the drop to the user's other processes: the one with a target at the point takes
// it. Returns the effect it answered, DROPEFFECT_NONE when none did in time.
DWORD OfferElsewhere(IDataObject *data, POINT screen, DWORD keys, DWORD okEffects);
// Opens this process to drops from others (once).
void ListenForDrops();
// A drop from another program of the display at a screen point: run on the thread of the
// window taking drops there (DragEnter then Drop, or WM_DROPFILES), which then calls `done`
// with the effect. False when no window there takes drops.
bool DropFromDisplay(std::vector<FormatBytes> formats, POINT screen, DWORD keys, DWORD okEffects,
                     std::function<void(DWORD)> done);

}  // namespace qv::ole
