// A second process for the drag-and-drop tests: "X Y" drags text, one file, a URL and a
// file descriptor from a
// window of its own to the screen point X,Y and prints DoDragDrop's result and effect.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <win32/win32.h>
#include <win32/qvtest.h>

namespace {

// The source's side of the drag, living on main's stack while DoDragDrop runs. AddRef and Release
// return a constant 1 because no count decides its lifetime, so it must outlive the drag call.
class Source : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    // Escape is tested first and wins. Otherwise the drag goes on while the left button is down
    // and turns into a drop at the first query that finds it up.
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Copies the bytes into a movable global block. The caller owns the handle until it passes it on,
// as Put does.
HGLOBAL Block(const void *data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

void Put(IDataObject *data, UINT format, HGLOBAL h) {
  FORMATETC fe{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = h;
  // TRUE hands the medium to the data object, so the block is not freed here.
  data->SetData(&fe, &m, TRUE);
}

IDataObject *Payload() {
  IDataObject *data = nullptr;
  SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data));
  if (!data) return nullptr;
  std::u16string text = u"from the peer";
  // The size includes the terminator: (13 + 1) * 2 = 28 bytes.
  Put(data, CF_UNICODETEXT, Block(text.c_str(), (text.size() + 1) * 2));
  std::u16string names = u"/tmp/peer.txt";
  // One null ends the name and the second ends the list. Both are pushed by hand because the
  // append below copies size() characters, which leaves out the string's own terminator.
  names.push_back(u'\0');
  names.push_back(u'\0');
  std::string bytes(sizeof(DROPFILES), '\0');
  // The first field is the offset of the names, right after the header, and the last says they are
  // wide.
  DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
  std::memcpy(bytes.data(), &head, sizeof head);
  bytes.append(reinterpret_cast<const char *>(names.data()), names.size() * 2);
  Put(data, CF_HDROP, Block(bytes.data(), bytes.size()));
  std::u16string url = u"https://example.org/peer";
  Put(data, RegisterClipboardFormatW(CFSTR_INETURLW), Block(url.c_str(), (url.size() + 1) * 2));
  // A file descriptor group on a stream medium: it travels as bytes all the same.
  FILEGROUPDESCRIPTORW group{};
  group.cItems = 1;
  group.fgd[0].dwFlags = FD_FILESIZE | FD_UNICODE;
  group.fgd[0].nFileSizeLow = 42;
  // Eight characters and the terminator.
  std::memcpy(group.fgd[0].cFileName, u"peer.txt", 9 * 2);
  IStream *stream = nullptr;
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    stream->Write(&group, sizeof group, nullptr);
    FORMATETC fe{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)), nullptr, DVASPECT_CONTENT,
                 -1, TYMED_ISTREAM};
    STGMEDIUM m{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = stream;
    data->SetData(&fe, &m, TRUE);
  }
  return data;
}

// The window holds the mouse from the press on, so moves outside it still come here.
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) SetCapture(h);
  return DefWindowProcW(h, m, w, l);
}

void Button(DWORD flag) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flag;
  SendInput(1, &in, sizeof in);
}

}  // namespace

// Exit code 1 means wrong arguments and 2 means no data object; the result line is printed just
// for a finished drag call.
int main(int argc, char **argv) {
  if (argc != 3) return 1;
  OleInitialize(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"DragPeer";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"DragPeer", u"peer", WS_POPUP | WS_VISIBLE, 800, 400, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  // The centre of the window, 800 + 50 and 400 + 50. The press is pumped so that Proc takes the
  // capture before the pointer leaves.
  qvtest::ui::MoveTo(850, 450);
  Button(MOUSEEVENTF_LEFTDOWN);
  qvtest::ui::Pump();
  // The move and the release stay queued, since DoDragDrop's own loop must read them on this
  // thread.
  qvtest::ui::MoveTo(std::atoi(argv[1]), std::atoi(argv[2]));
  Button(MOUSEEVENTF_LEFTUP);
  Source source;
  IDataObject *data = Payload();
  if (!data) return 2;
  DWORD effect = 0;
  HRESULT result = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  data->Release();
  std::printf("result %lx effect %lu\n", static_cast<unsigned long>(result), static_cast<unsigned long>(effect));
  DestroyWindow(window);
  OleUninitialize();
  return 0;
}
