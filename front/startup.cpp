// The program's entry: the instance test, the main routine, the bin-folder path builder, the
// help connector and the text-buffer operations.
#include "startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <interfaces/helpsystem.h>
#include <win32/display.h>
#include <win32/wstring.h>
#include "fronttexts.h"
#include "frame.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "toolkit/modules.h"

namespace {
constexpr int kProgramPathRoom = 520;

bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }
}  // namespace

UINT InstanceMessageNumber() {
  static UINT number = RegisterWindowMessageW(u"Quorvix4");
  return number;
}

std::u16string InstanceMutexName(const WCHAR *programPath) {
  std::u16string name = programPath ? programPath : u"";
  if (name.size() > kProgramPathRoom - 1) name.resize(kProgramPathRoom - 1);
  if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  for (WCHAR &c : name)
    if (c == '\\') c = '/';
  return name;
}

bool WantsNewInstance(const WCHAR *commandLine) {
  if (!commandLine) return false;
  // Looked for in an 8-bit form of the text: the ASCII switch stays intact in any conversion.
  std::string narrow;
  for (const WCHAR *p = commandLine; *p; ++p) narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
  return narrow.find("-newinstance") != std::string::npos;
}

const WCHAR *CommandLineArguments(const WCHAR *commandLine) {
  if (!commandLine) return u"";
  const WCHAR *p = commandLine;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

WCHAR *ModulePathFor(const WCHAR *programPath, const WCHAR *name, WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return buffer;
  buffer[0] = 0;
  const WCHAR *path = programPath ? programPath : u"";
  int length = static_cast<int>(StrLenW(path));
  int folder = 0;  // the length of the folder part, its last separator included
  for (int i = 0; i < length; ++i)
    if (IsSeparator(path[i])) folder = i + 1;
  WCHAR separator = u'/';
  for (int i = 0; i < folder; ++i)
    if (path[i] == '\\') separator = u'\\';
  // A program in a folder named bin has its modules beside it.
  bool inBin = false;
  if (folder >= 4) {
    int start = folder - 1;
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    inBin = folder - 1 - start == 3 && (path[start] | 0x20) == 'b' && (path[start + 1] | 0x20) == 'i' &&
            (path[start + 2] | 0x20) == 'n';
  }
  // Each piece is cut to the room left, the closing zero always kept.
  int room = capacity - 1;
  int n = WcsPutText(buffer, room, 0, path, folder);
  if (!inBin) {
    WCHAR bin[5] = {u'b', u'i', u'n', separator, 0};
    n = WcsPutText(buffer, room, n, bin, 4);
  }
  n = WcsPutText(buffer, room, n, name ? name : u"", -1);
  buffer[n] = 0;
  return buffer;
}

WCHAR *BuildModulePath(const WCHAR *name, WCHAR *buffer, int capacity) {
  WCHAR program[kProgramPathRoom] = {};
  DWORD n = GetModuleFileNameW(nullptr, program, kProgramPathRoom);
  if (n >= static_cast<DWORD>(kProgramPathRoom)) program[kProgramPathRoom - 1] = 0;
  return ModulePathFor(program, name, buffer, capacity);
}

// ---- the entry ----

bool DisplayOrHeadlessRequested() {
  const char *display = std::getenv("DISPLAY");
  return (display && *display) || std::getenv("QUORVIX_HEADLESS");
}

int FrontWinMain(HINSTANCE instance, const WCHAR *commandLine, int show) {
  InstanceMessageNumber();
  bool newInstance = WantsNewInstance(commandLine);
  WCHAR program[kProgramPathRoom] = {};
  DWORD n = GetModuleFileNameW(nullptr, program, kProgramPathRoom);
  if (n >= static_cast<DWORD>(kProgramPathRoom)) program[kProgramPathRoom - 1] = 0;
  std::u16string name = InstanceMutexName(program);
  // Created in one step: two quick starts cannot both find no mutex and both run.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    mutex = nullptr;
    if (!newInstance) {
      PostMessageW(HWND_BROADCAST, InstanceMessageNumber(), 0, 0);
      return -1;
    }
  }
  int result = FrontMain(instance, commandLine, show);
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  return result;
}

int FrontMain(HINSTANCE instance, const WCHAR *commandLine, int show) {
  // Every failure of the DPI calls is ignored (the platform's own calls stand for the
  // system modules' exports).
  if (FAILED(SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE))) SetProcessDPIAware();
  CoInitialize(nullptr);
  OleInitialize(nullptr);
  FrontTexts().Bind(instance);
  int result = 0;
  {
    CFrame frame(instance);
    if (frame.HandOver(commandLine ? commandLine : u"")) {
      // A frame nobody can see would wait for input that never comes.
      const char *display = std::getenv("DISPLAY");
      if (display && *display && !std::getenv("QUORVIX_HEADLESS") && !QvDisplayIsOpen()) {
        // The platform would go on without a window: nobody could see or end the frame.
        std::fprintf(stderr, "QVFront: the X display \"%s\" cannot be opened\n", display);
        result = 1;
      } else if (DisplayOrHeadlessRequested()) {
        result = frame.Run(show);
      } else {
        std::fprintf(stderr,
                     "QVFront: no X display (DISPLAY is not set); start it from a desktop session, "
                     "or set QUORVIX_HEADLESS=1 to run it without one\n");
        result = 1;
      }
    }
  }
  ReleaseHelp();
  OleUninitialize();
  CoUninitialize();
  ToolkitCleanup();
  return result;
}

// ---- help ----

namespace {
// The help connector: QVHelp's module and interface, and the host it hands on.
class HHLP final : public bUnk, public IHostDepends {
 public:
  HHLP() {
    WCHAR path[516];
    BuildModulePath(u"QVHelp.dll", path, 516);
    if (helpModule.Load(path, IID_IQVHelp) == 0) help = static_cast<IQVHelp *>(helpModule.Object());
    if (help) help->AddRef();
  }
  ~HHLP() override {
    if (help && helpModule.Module()) help->Close();
    if (help) help->Release();
    help = nullptr;
    if (host) host->Release();
    host = nullptr;
    helpModule.ForceUnload();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return QueryHostInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetHost(IUnknown *newHost) override {
    if (newHost) newHost->AddRef();
    if (host) host->Release();
    host = newHost;
    return S_OK;
  }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  IQVHelp *Help() const { return help; }

 private:
  CInterfaceProvider helpModule;
  IQVHelp *help = nullptr;
  IUnknown *host = nullptr;
};

HHLP *g_help = nullptr;

HHLP *Help() {
  if (!g_help) g_help = new (std::nothrow) HHLP;
  return g_help;
}
}  // namespace

int ShowHelp(HWND, const WCHAR *topic) {
  HHLP *connector = Help();
  if (!connector) return 0;
  IQVHelp *help = connector->Help();
  if (!help) return 1;
  std::u16string copy = topic ? topic : u"";
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(help->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(static_cast<IHostDepends *>(connector));
    depends->Release();
  }
  help->ShowTopic(copy.c_str());
  help->Command(5);
  return 1;
}

bool IsHelpAvailable(const WCHAR *topic) {
  if (!topic || !*topic) return false;
  HHLP *connector = Help();
  return connector && connector->Help();
}

int ReleaseHelp() {
  if (g_help) {
    g_help->SetHost(nullptr);
    g_help->Release();
    g_help = nullptr;
  }
  return 1;
}

// ---- text buffers ----

int FormatInto(tArr<WCHAR> &buffer, const WCHAR *format, ...) {
  if (!format) return 0;
  UINT size = static_cast<UINT>(StrLenW(format)) + 256;
  // A format the formatter refuses (it answers -1 whatever the room) ends at 1M characters.
  for (; size < (1u << 20); size += 256) {
    buffer.SetSize(size);
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer.Items(), size, format, args);
    va_end(args);
    if (n >= 0 && static_cast<UINT>(n) < size - 8) return n;
  }
  if (buffer.Count()) buffer[0] = 0;
  return 0;
}

int AppendAt(tArr<WCHAR> &buffer, UINT index, const WCHAR *text) {
  UINT length = static_cast<UINT>(StrLenW(text));
  if (index + length + 1 >= buffer.Count()) buffer.SetSize((index + length + 256) & ~0xFFu);
  WCHAR *at = buffer.Items() + index;
  for (UINT i = 0; i < length; ++i) at[i] = text[i];
  at[length] = 0;
  return static_cast<int>(length);
}
