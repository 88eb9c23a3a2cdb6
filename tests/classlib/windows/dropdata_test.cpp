// File names out of dropped data objects, and fitting a window around its children.
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/dropobject.h"
#include "support/test_env.h"
#include "windows/dropdata.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Hdrop;
using qvtest::MakeObject;

std::u16string MakeFile(const char *folder, const char *name) {
  fs::path dir = fs::path(qvtest::Home()) / folder;
  fs::create_directories(dir);
  std::ofstream(dir / name) << "x";
  return qv::FromUtf8((dir / name).string());
}

// A data object offering these blocks, in this order.
std::vector<BYTE> ListBytes(const std::u16string &path) {
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(path.c_str());
  EXPECT_NE(list, nullptr);
  std::vector<BYTE> bytes(reinterpret_cast<const BYTE *>(list), reinterpret_cast<const BYTE *>(list) + ILGetSize(list));
  ILFree(list);
  return bytes;
}

// A "Shell IDList Array": the folder's list, then item lists relative to it.
std::vector<BYTE> IdArray(const std::vector<BYTE> &folder, const std::vector<std::vector<BYTE>> &items) {
  UINT count = static_cast<UINT>(items.size());
  std::vector<BYTE> bytes((count + 2) * sizeof(UINT));
  std::memcpy(bytes.data(), &count, sizeof count);
  auto put = [&](size_t slot, const std::vector<BYTE> &list) {
    UINT offset = static_cast<UINT>(bytes.size());
    std::memcpy(bytes.data() + (slot + 1) * sizeof(UINT), &offset, sizeof offset);
    bytes.insert(bytes.end(), list.begin(), list.end());
  };
  put(0, folder);
  for (size_t i = 0; i < items.size(); ++i) put(i + 1, items[i]);
  return bytes;
}

std::u16string Dropped(IDataObject *data, int index, int *length = nullptr) {
  DropData drop(data);
  WCHAR buffer[600] = {};
  int n = GetDroppedFile(&drop, index, buffer, 600);
  if (length != nullptr) *length = n;
  return buffer;
}

UINT Format(const WCHAR *name) { return RegisterClipboardFormatW(name); }

TEST(DroppedFiles, TwoFilesAsHdrop) {
  std::u16string a = MakeFile("drop2", "a.txt"), b = MakeFile("drop2", "b.txt");
  IDataObject *data = MakeObject({{CF_HDROP, Hdrop({a, b})}});
  DropData drop(data);
  EXPECT_EQ(GetDroppedFile(&drop, -1, nullptr, 0), 2);
  int length = 0;
  EXPECT_EQ(Dropped(data, 1, &length), b);
  EXPECT_EQ(length, static_cast<int>(b.size()));
  EXPECT_EQ(GetDroppedFile(&drop, 2, nullptr, 0), 0);
  data->Release();
}

TEST(DroppedFiles, UrlIsOneName) {
  std::string url = "https://example.org/a?b=1";
  std::vector<BYTE> bytes(url.begin(), url.end());  // no closing null: the block's size ends it
  IDataObject *data = MakeObject({{Format(u"UniformResourceLocator"), bytes}});
  DropData drop(data);
  EXPECT_EQ(GetDroppedFile(&drop, -1, nullptr, 0), 1);
  EXPECT_EQ(Dropped(data, 0), u"https://example.org/a?b=1");
  WCHAR small[6];
  EXPECT_EQ(GetDroppedFile(&drop, 0, small, 6), 5);
  EXPECT_EQ(std::u16string(small), u"https");
  data->Release();
}

TEST(DroppedFiles, ShellItemRebuiltFromFolderAndLastPart) {
  std::u16string file = MakeFile("dropids", "report.xml");
  std::u16string folder = file.substr(0, file.rfind(u'/'));
  // The item list is relative: alone it names "/report.xml", which is no file.
  std::vector<BYTE> item = ListBytes(file);
  std::vector<BYTE> folderList = ListBytes(folder);
  std::vector<BYTE> relative(item.begin() + static_cast<long>(folderList.size() - 2), item.end());
  IDataObject *data = MakeObject({{Format(u"Shell IDList Array"), IdArray(folderList, {relative})}});
  DropData drop(data);
  EXPECT_EQ(GetDroppedFile(&drop, -1, nullptr, 0), 1);
  EXPECT_EQ(Dropped(data, 0), file);
  EXPECT_EQ(GetDroppedFile(&drop, 1, nullptr, 0), 0);
  data->Release();
}

TEST(DroppedFiles, IdArraysThatDoNotHoldTogetherGiveNothing) {
  std::u16string file = MakeFile("dropbad", "x.txt");
  std::vector<BYTE> good = IdArray(ListBytes(file), {std::vector<BYTE>{0, 0}});
  struct Case {
    const char *what;
    std::vector<BYTE> bytes;
    int count;  // the answer for -1
  };
  std::vector<Case> cases;
  std::vector<BYTE> bigCount = good;
  bigCount[0] = 0xFF, bigCount[1] = 0xFF;
  cases.push_back({"count past the offsets", bigCount, 0});
  std::vector<BYTE> farOffset = good;
  farOffset[8] = 0xF0, farOffset[9] = 0xFF;
  cases.push_back({"item offset past the end", farOffset, 1});
  std::vector<BYTE> cut(good.begin(), good.end() - 1);
  cases.push_back({"list without its end", cut, 1});
  cases.push_back({"shorter than a count", std::vector<BYTE>{1, 0}, 0});
  for (const Case &c : cases) {
    IDataObject *data = MakeObject({{Format(u"Shell IDList Array"), c.bytes}});
    DropData drop(data);
    WCHAR buffer[100];
    EXPECT_EQ(GetDroppedFile(&drop, -1, nullptr, 0), c.count) << c.what;
    EXPECT_EQ(GetDroppedFile(&drop, 0, buffer, 100), 0) << c.what;
    data->Release();
  }
}

TEST(DroppedFiles, FirstUsableOfferDecides) {
  std::u16string a = MakeFile("dropfirst", "a.txt");
  std::string url = "https://example.org/";
  IDataObject *data = MakeObject({{CF_TEXT, std::vector<BYTE>{'h', 0}},
                                  {Format(u"UniformResourceLocator"), std::vector<BYTE>(url.begin(), url.end())},
                                  {CF_HDROP, Hdrop({a, a})}});
  DropData drop(data);
  EXPECT_EQ(GetDroppedFile(&drop, -1, nullptr, 0), 1);
  data->Release();
  EXPECT_EQ(GetDroppedFile(nullptr, -1, nullptr, 0), 0);
}

TEST(FitWindow, HiddenChildMakesTheWindowFitTheVisibleOnes) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = u"QvFitTop";
  RegisterClassW(&cls);
  HWND top = CreateWindowExW(0, u"QvFitTop", u"fit", WS_OVERLAPPEDWINDOW, 50, 50, 500, 400, nullptr, nullptr, nullptr,
                             nullptr);
  auto child = [&](int x, int y, int w, int h, bool visible) {
    return CreateWindowExW(0, u"STATIC", u"", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, w, h, top, nullptr,
                           nullptr, nullptr);
  };
  HWND a = child(40, 30, 100, 20, true);
  HWND b = child(60, 70, 150, 40, true);
  child(300, 300, 50, 50, false);
  int frameW = 0, frameH = 0;
  GetWindowFrameSize(top, &frameW, &frameH);
  EXPECT_EQ(FitWindowToChildren(top, 5, 6, 10, 20), 1);
  RECT ra{}, rb{}, rt{};
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  POINT pa{ra.left, ra.top}, pb{rb.left, rb.top};
  ScreenToClient(top, &pa);
  ScreenToClient(top, &pb);
  EXPECT_EQ(pa.x, 5);
  EXPECT_EQ(pa.y, 6);
  EXPECT_EQ(pb.x, 25);
  EXPECT_EQ(pb.y, 46);
  GetWindowRect(top, &rt);
  EXPECT_EQ(rt.right - rt.left, 170 + frameW + 5 + 10);
  EXPECT_EQ(rt.bottom - rt.top, 80 + frameH + 6 + 20);
  DestroyWindow(top);
}

}  // namespace
