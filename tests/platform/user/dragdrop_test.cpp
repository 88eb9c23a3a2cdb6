// OLE drag and drop: a drag between two windows of this process carrying text and files,
// effects and key state, Escape, WM_DROPFILES, a drop from a second process, data objects,
// storage media and the OLE clipboard.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Returns a movable block holding a copy of the bytes; the caller owns it until a SetData call
// with TRUE takes it over.
HGLOBAL Block(const void *data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// A CF_HDROP block with wide names.
HGLOBAL FileList(const std::vector<std::u16string> &names) {
  // Room for the header comes first, so the names start at offset sizeof(DROPFILES), the value
  // stored in the header's first field.
  std::vector<BYTE> bytes(sizeof(DROPFILES));
  DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
  std::memcpy(bytes.data(), &head, sizeof head);
  for (const std::u16string &name : names) {
    auto p = reinterpret_cast<const BYTE *>(name.c_str());
    // The + 1 copies the terminator of the name too, which is what separates it from the next one.
    bytes.insert(bytes.end(), p, p + (name.size() + 1) * sizeof(char16_t));
  }
  // Two zero bytes make one wide null. After the last name's own terminator it forms the double
  // null that ends the list.
  bytes.insert(bytes.end(), {0, 0});
  return Block(bytes.data(), bytes.size());
}

std::u16string WideText(IDataObject *data, UINT format) {
  FORMATETC fe{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (FAILED(data->GetData(&fe, &m))) return u"<none>";
  std::u16string s(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  // The string was copied above, because releasing the medium may free the block it came from.
  ReleaseStgMedium(&m);
  return s;
}

std::u16string Text(IDataObject *data) { return WideText(data, CF_UNICODETEXT); }

// Index 0xFFFFFFFF asks for the number of files. The names are then read with two calls apiece,
// one for the length and one for the characters.
std::vector<std::u16string> Files(HDROP drop) {
  std::vector<std::u16string> out;
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
    // The length leaves out the terminator but the buffer size must count it. The extra place is
    // the string's own closing null.
    DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
    out.push_back(name);
  }
  return out;
}

// The CF_HDROP block itself serves as the HDROP. ReleaseStgMedium gives it back, so DragFinish
// must not be called on it as well. Without the format the list is empty.
std::vector<std::u16string> Files(IDataObject *data) {
  FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (FAILED(data->GetData(&fe, &m))) return {};
  auto out = Files(static_cast<HDROP>(m.hGlobal));
  ReleaseStgMedium(&m);
  return out;
}

// Builds the payload shared by the drag and clipboard tests. The caller gets one reference and
// must release it.
IDataObject *TextAndFiles() {
  IDataObject *data = nullptr;
  EXPECT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data)), S_OK);
  std::u16string text = u"dragged \u00E9";
  FORMATETC fe{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = Block(text.c_str(), (text.size() + 1) * 2);
  // TRUE passes the block to the object, so the same medium variable can carry a new handle for
  // the second format.
  EXPECT_EQ(data->SetData(&fe, &m, TRUE), S_OK);
  fe.cfFormat = CF_HDROP;
  m.hGlobal = FileList({u"/tmp/a.txt", u"/tmp/b \u00FC.xml"});
  EXPECT_EQ(data->SetData(&fe, &m, TRUE), S_OK);
  return data;
}

// Reference counting for objects that live as locals or fixture members. The count starts at 1 for
// that owner and reaching 0 deletes nothing, so a test can read refs to see whether a reference
// was taken or given back.
template <class I>
class Counted : public I {
 public:
  // Answers whatever interface is asked for with this same object, and counts the reference handed
  // out.
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// Answers `answer` (or COPY with Ctrl held) and records what it is told.
class Target : public Counted<IDropTarget> {
 public:
  HRESULT DragEnter(IDataObject *data, DWORD keys, POINTL, DWORD *effect) override {
    calls.push_back("enter");
    text = Text(data);
    return Answer(keys, effect);
  }
  HRESULT DragOver(DWORD keys, POINTL, DWORD *effect) override {
    // A run of moves is recorded as a single "over", so the expected lists do not depend on how
    // often the drag loop calls. back() needs an earlier entry, which DragEnter supplies.
    if (calls.back() != "over") calls.push_back("over");
    return Answer(keys, effect);
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override {
    calls.push_back("drop");
    text = Text(data);
    files = Files(data);
    url = WideText(data, RegisterClipboardFormatW(CFSTR_INETURLW));
    FORMATETC fe{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)), nullptr, DVASPECT_CONTENT,
                 -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (SUCCEEDED(data->GetData(&fe, &m))) {
      // A block shorter than the structure is skipped, which leaves group as it was instead of
      // reading past the block's end.
      if (GlobalSize(m.hGlobal) >= sizeof group) {
        std::memcpy(&group, GlobalLock(m.hGlobal), sizeof group);
        GlobalUnlock(m.hGlobal);
      }
      ReleaseStgMedium(&m);
    }
    dropKeys = keys;
    dropPoint = pt;
    return Answer(keys, effect);
  }
  // Shared by enter, over and drop. The incoming effect is saved before it is overwritten, since
  // it holds what the source allows. Held Ctrl turns the reply into a copy whatever answer says.
  HRESULT Answer(DWORD keys, DWORD *effect) {
    offered = *effect;
    *effect = keys & MK_CONTROL ? DROPEFFECT_COPY : answer;
    return S_OK;
  }
  DWORD answer = DROPEFFECT_MOVE, offered = 0, dropKeys = 0;
  POINTL dropPoint{};
  std::vector<std::string> calls;
  std::u16string text, url;
  std::vector<std::u16string> files;
  FILEGROUPDESCRIPTORW group{};
};

// Keeps the drag going while the left button is down, and records the effects it is told so that a
// test can compare the first and the last.
class Source : public Counted<IDropSource> {
 public:
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::vector<DWORD> feedback;
};

void Button(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

// Two windows side by side. A drag starts the way a window starts one on a mouse move
// with the button down; the rest of the input is queued first, since the drag's loop runs
// on this same thread. Moves queued one after another merge into one, so a key between
// them keeps two moves apart.
class DragDrop : public ::testing::Test {
 protected:
  // The windows occupy x 100 to 300 and x 400 to 700, with a gap between them. Tests aim at points
  // such as 500,200, which lies in the second one.
  void SetUp() override {
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    qvtest::ui::UseTestClock();
    // The tap is a static function, so it reaches the running fixture through this pointer.
    self = this;
    from = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
    to = MakeTop(WS_POPUP | WS_VISIBLE, {400, 100, 700, 300});
    SetTap(OnDropFiles);
    qvtest::ui::Pump();
  }
  // The tap goes first, so that messages from the teardown no longer reach the fixture. The target
  // is revoked while its window still exists; a test that registered none just gets an error code
  // that is ignored. OLE is closed last, after the data object is released.
  void TearDown() override {
    SetTap(nullptr);
    RevokeDragDrop(to);
    DestroyWindow(from);
    DestroyWindow(to);
    qvtest::ui::Pump();
    if (data) data->Release();
    OleUninitialize();
  }
  static LRESULT OnDropFiles(HWND, UINT m, WPARAM w, LPARAM, bool *) {
    if (m != WM_DROPFILES) return 0;
    HDROP drop = reinterpret_cast<HDROP>(w);
    self->dropped = Files(drop);
    // DragQueryPoint returns nonzero for a point in the client area, hence the negation. Names and
    // point are read before DragFinish frees the handle.
    self->dropPointInFrame = !DragQueryPoint(drop, &self->dropPoint);
    DragFinish(drop);
    return 0;
  }
  // Presses the button over the source window, lets input queue the rest, then runs the drag to
  // its end. Result and effect stay in the fixture for the test to check, and a test may call this
  // several times.
  template <class Input>
  void Run(Input input) {
    qvtest::ui::MoveTo(150, 150);
    Button(true);
    qvtest::ui::Pump();
    // This must queue without pumping. Events handled here would be gone before DoDragDrop starts
    // its loop, which would then wait for a release that had already passed.
    input();
    // Drops the payload of an earlier run in the same test.
    if (data) data->Release();
    data = TextAndFiles();
    result = DoDragDrop(data, &source, ok, &effect);
    // Handles what is still queued after the drag, so that a file-drop message is seen before the
    // test checks.
    qvtest::ui::Pump();
  }
  // The first move brings the "enter" and the second the "over"; the Shift press between them
  // stops the two from merging.
  void DragAcross() {
    Run([] {
      qvtest::ui::MoveTo(500, 200);
      qvtest::ui::Press(VK_SHIFT);
      qvtest::ui::MoveTo(550, 200);
      Button(false);
    });
  }

  static inline DragDrop *self = nullptr;
  HWND from = nullptr, to = nullptr;
  IDataObject *data = nullptr;
  Target target;
  Source source;
  // 0xFF is no result the tests expect, so a drag that leaves the effect unwritten shows up.
  DWORD ok = DROPEFFECT_COPY | DROPEFFECT_MOVE, effect = 0xFF;
  HRESULT result = E_FAIL;
  std::vector<std::u16string> dropped;
  POINT dropPoint{};
  bool dropPointInFrame = true;
};

TEST_F(DragDrop, RegisteringChecksWindowAndTwice) {
  EXPECT_EQ(RegisterDragDrop(to, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(to), DRAGDROP_E_NOTREGISTERED);
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  // One reference for the fixture and one for the registration.
  EXPECT_EQ(target.refs, 2u);
  EXPECT_EQ(RegisterDragDrop(to, &target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RevokeDragDrop(to), S_OK);
  // Back to the owner's single reference, which also shows that the refused second registration
  // kept none.
  EXPECT_EQ(target.refs, 1u);
  EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

TEST_F(DragDrop, TextAndFilesReachTheOtherWindow) {
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  DragAcross();
  EXPECT_EQ(result, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_MOVE});
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(target.offered, ok);
  EXPECT_EQ(target.text, u"dragged \u00E9");
  EXPECT_EQ(target.files, (std::vector<std::u16string>{u"/tmp/a.txt", u"/tmp/b \u00FC.xml"}));
  // The drop point is in screen coordinates, the place of the last queued move.
  EXPECT_EQ(target.dropPoint.x, 550);
  EXPECT_EQ(target.dropPoint.y, 200);
  // The release is what causes the drop, so the button is already up in the key state.
  EXPECT_EQ(target.dropKeys & MK_LBUTTON, 0u);
  // Over the source window nothing takes the drop; over the target it may move.
  ASSERT_FALSE(source.feedback.empty());
  EXPECT_EQ(source.feedback.front(), DWORD{DROPEFFECT_NONE});
  EXPECT_EQ(source.feedback.back(), DWORD{DROPEFFECT_MOVE});
}

// The source allows copy and move. With Ctrl the target's move becomes a copy; a link is outside
// the allowed set and ends like a refusal, with effect none, a cancelled result and "leave" in
// place of "drop".
TEST_F(DragDrop, EffectsFollowKeysAndWhatTheSourceAllows) {
  struct Case {
    DWORD answer;
    bool ctrl;
    HRESULT result;
    DWORD effect;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {DROPEFFECT_MOVE, true, DRAGDROP_S_DROP, DROPEFFECT_COPY, {"enter", "over", "drop"}},
      {DROPEFFECT_LINK, false, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {"enter", "over", "leave"}},
      {DROPEFFECT_NONE, false, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {"enter", "over", "leave"}},
  };
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    target.calls.clear();
    target.answer = c.answer;
    // Ctrl goes down before the drag starts and is released after it returns, so it is held at
    // enter, over and drop alike.
    if (c.ctrl) qvtest::ui::KeyDown(VK_CONTROL);
    DragAcross();
    if (c.ctrl) qvtest::ui::KeyUp(VK_CONTROL);
    qvtest::ui::Pump();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(target.calls, c.calls);
  }
}

TEST_F(DragDrop, EscapeCancelsAndTheTargetHearsLeave) {
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  Run([] {
    qvtest::ui::MoveTo(500, 200);
    qvtest::ui::Press(VK_ESCAPE);
    qvtest::ui::MoveTo(520, 200);
    Button(false);
  });
  EXPECT_EQ(result, DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
  // No "over" appears, because Escape is read before the second move.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
}

// Escape ends the drag however its key press comes between two moves: as a system key when
// no window has the focus, or posted by another part of the program; nothing is dropped.
TEST_F(DragDrop, EscapeBetweenTwoMovesCancelsHoweverItComes) {
  struct Case {
    const char *how;
    bool posted;
    UINT key;  // the key message posted, or 0 for the keyboard's own with no focus
  };
  const Case cases[] = {
      {"keyboard, no focus", false, 0},
      {"posted key", true, WM_KEYDOWN},
      {"posted system key", true, WM_SYSKEYDOWN},
  };
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    target.calls.clear();
    // A local copy, since the lambda does not capture the fixture.
    HWND over = to;
    Run([&c, over] {
      if (c.posted) {
        // Posted mouse messages carry client coordinates. The window's corner is at 400,100, so
        // 100,100 here is the screen point 500,200 that the keyboard case moves to.
        PostMessageW(over, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));
        PostMessageW(over, c.key, VK_ESCAPE, 1);
        PostMessageW(over, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 100));
        qvtest::ui::MoveTo(520, 200);  // taken after the posted messages: over the target
      } else {
        SetFocus(nullptr);
        qvtest::ui::MoveTo(500, 200);
        qvtest::ui::Press(VK_ESCAPE);
        qvtest::ui::MoveTo(520, 200);
      }
      Button(false);
    });
    EXPECT_EQ(result, DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    // How much the target hears depends on the way the key arrives, so the full list is not
    // compared. What must hold is that nothing drops and that a target which was told something
    // hears "leave" last.
    EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "drop"), 0);
    if (!target.calls.empty()) {
      EXPECT_EQ(target.calls.back(), "leave");
    }
  }
}

TEST_F(DragDrop, WindowAcceptingFilesGetsDropFiles) {
  DragAcceptFiles(to, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(to, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  DragAcross();
  EXPECT_EQ(result, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
  EXPECT_EQ(dropped, (std::vector<std::u16string>{u"/tmp/a.txt", u"/tmp/b \u00FC.xml"}));
  // File drops report client coordinates: 550 - 400 = 150 and 200 - 100 = 100.
  EXPECT_EQ(dropPoint.x, 150);
  EXPECT_EQ(dropPoint.y, 100);
  EXPECT_FALSE(dropPointInFrame);
  DragAcceptFiles(to, FALSE);
  EXPECT_FALSE(GetWindowLongPtrW(to, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(DragDrop, DropFromASecondProcess) {
  ASSERT_EQ(RegisterDragDrop(to, &target), S_OK);
  // The peer takes the screen point as its two arguments; 550,200 lies inside the target window.
  std::string command = std::string("'") + QV_DRAGDROP_PEER + "' 550 200";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // This process must keep pumping for the other one's drag to reach its window. The wait ends at
  // the first call, or after 1000 rounds of 10 ms, about ten seconds, so a peer that fails cannot
  // hang the test here.
  for (int i = 0; i < 1000 && target.calls.empty(); ++i) {
    qvtest::ui::Pump();
    usleep(10000);
  }
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  // The peer queues a single move, so there is an "enter" but no "over".
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "drop"}));
  EXPECT_EQ(target.text, u"from the peer");
  EXPECT_EQ(target.files, (std::vector<std::u16string>{u"/tmp/peer.txt"}));
  EXPECT_EQ(target.url, u"https://example.org/peer");
  EXPECT_EQ(target.group.cItems, 1u);
  // The peer stored the descriptor as a stream, while the target asked for a global block, so this
  // also checks the conversion on the way.
  EXPECT_EQ(target.group.fgd[0].nFileSizeLow, 42u);
  EXPECT_EQ(std::u16string(target.group.fgd[0].cFileName), u"peer.txt");
  // Hexadecimal 40100 is DRAGDROP_S_DROP and 2 is DROPEFFECT_MOVE, the target's default answer.
  EXPECT_EQ(out, "result 40100 effect 2\n");
}

TEST(DataObject, KeepsMediaAndEnumeratesFormats) {
  IDataObject *data = nullptr;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data)), S_OK);
  IStream *stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write("stream bytes", 12, &written), S_OK);
  UINT custom = RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW);
  FORMATETC fe{static_cast<CLIPFORMAT>(custom), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM m{};
  m.tymed = TYMED_ISTREAM;
  m.pstm = stream;
  ASSERT_EQ(data->SetData(&fe, &m, FALSE), S_OK);  // the object takes its own reference
  ReleaseStgMedium(&m);
  EXPECT_EQ(m.tymed, DWORD{TYMED_NULL});

  fe.tymed = TYMED_HGLOBAL;
  // The stored format asked for on another medium gives the medium error; a format that was not
  // stored gives the format error.
  EXPECT_EQ(data->QueryGetData(&fe), DV_E_TYMED);
  fe.cfFormat = CF_TEXT;
  EXPECT_EQ(data->QueryGetData(&fe), DV_E_FORMATETC);
  fe = FORMATETC{static_cast<CLIPFORMAT>(custom), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM | TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&fe, &m), S_OK);
  ASSERT_EQ(m.tymed, DWORD{TYMED_ISTREAM});
  char back[16] = {};
  LARGE_INTEGER zero{};
  // Rewinds first, because the write left the stream's position after the text.
  m.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  // Sixteen bytes are asked for and twelve exist. The count in read, not the buffer size, bounds
  // the string.
  EXPECT_EQ(m.pstm->Read(back, sizeof back, &read), S_OK);
  EXPECT_EQ(std::string(back, read), "stream bytes");
  ReleaseStgMedium(&m);

  IEnumFORMATETC *formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC got[2];
  ULONG n = 0;
  // Two entries are requested and one exists, so the call reports S_FALSE and still delivers that
  // one.
  EXPECT_EQ(formats->Next(2, got, &n), S_FALSE);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(got[0].cfFormat, custom);
  formats->Release();
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
  // A count of zero shows that neither the enumerator nor the media kept a reference to the
  // object.
  EXPECT_EQ(data->Release(), 0u);
}

TEST(DataObject, StdEnumeratorSkipsResetsAndClones) {
  FORMATETC list[3] = {{CF_TEXT, nullptr, 1, -1, TYMED_HGLOBAL},
                       {CF_HDROP, nullptr, 1, -1, TYMED_HGLOBAL},
                       {CF_UNICODETEXT, nullptr, 1, -1, TYMED_HGLOBAL}};
  IEnumFORMATETC *e = nullptr;
  ASSERT_EQ(SHCreateStdEnumFmtEtc(3, list, &e), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumFORMATETC *copy = nullptr;
  // The clone starts at the original's position, after CF_TEXT, and then moves on its own: reading
  // CF_HDROP from it does not advance the original.
  ASSERT_EQ(e->Clone(&copy), S_OK);
  FORMATETC got{};
  EXPECT_EQ(copy->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got.cfFormat, CF_HDROP);
  // Two entries remain, so skipping five falls short, and the next read finds the end.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, &got, nullptr), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got.cfFormat, CF_TEXT);
  copy->Release();
  e->Release();
}

TEST(OleClipboard, SetGetFlushAndCurrent) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  IDataObject *data = TextAndFiles();
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  CloseClipboard();

  IDataObject *back = nullptr;
  ASSERT_EQ(OleGetClipboard(&back), S_OK);
  EXPECT_EQ(Text(back), u"dragged \u00E9");
  EXPECT_EQ(Files(back).size(), 2u);
  back->Release();

  // Flushing leaves the contents on the clipboard but ends the link to the object, so the object
  // is no longer current although its text can still be read.
  EXPECT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  ASSERT_EQ(OleGetClipboard(&back), S_OK);
  EXPECT_EQ(Text(back), u"dragged \u00E9");  // the data stays after a flush
  back->Release();

  ASSERT_EQ(OleSetClipboard(data), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);  // someone else changed the clipboard
  EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
  // Zero means the clipboard gave back the references it took in both calls.
  EXPECT_EQ(data->Release(), 0u);
  OleUninitialize();
}

}  // namespace
