// bin/cscript: runs a JScript file with the WScript object.
//   cscript [//nologo] file.js [arguments...]
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <unistd.h>

#include "wscript.h"

namespace qv::cscript {
namespace {

// Hears the engine: hands out WScript and prints errors as `file(line, column) error: message`.
class Site final : public qv::com::Interfaces<qv::com::Answers<IActiveScriptSite, IID_IActiveScriptSite>> {
 public:
  // The WScript pointer is stored without a reference of its own, so Run releases that object only
  // after the engine is closed.
  Site(std::u16string file, IDispatch *wscript) : file_(std::move(file)), wscript_(wscript) {}
  bool failed = false;

  // The fixed counts mean that no Release can delete the site. It must therefore outlive the
  // engine's use of it, which Run ensures by closing the engine before it returns.
  ULONG AddRef() override { return 2; }  // lives on main's stack
  ULONG Release() override { return 1; }
  HRESULT GetLCID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **info) override {
    if (info) *info = nullptr;
    // Type information is not offered: a request for that alone fails, and its out pointer has
    // already been set to null.
    if (!(mask & SCRIPTINFO_IUNKNOWN) || !item) return E_INVALIDARG;
    *item = nullptr;
    if (_wcsicmp(name, u"WScript") != 0) return TYPE_E_ELEMENTNOTFOUND;
    // The engine receives a reference of its own, to be released apart from the one Run holds.
    wscript_->AddRef();
    *item = wscript_;
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError *error) override {
    // Run turns this into exit code 1.
    failed = true;
    EXCEPINFO excep{};
    error->GetExceptionInfo(&excep);
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetSourcePosition(&context, &line, &column);
    std::u16string message = excep.bstrDescription ? excep.bstrDescription : u"unknown error";
    // Flushed first so that the script's earlier output comes before the error when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s(%u, %d) error: %s\n", qv::ToUtf8(file_).c_str(), unsigned(line + 1), int(column + 1),
                 qv::ToUtf8(message).c_str());
    // GetExceptionInfo hands these strings to the caller, which must free them.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return S_OK;
  }

 private:
  std::u16string file_;
  IDispatch *wscript_;
};

// Script files are UTF-8 (with or without BOM) or UTF-16 LE with BOM.
bool ReadScript(const std::string &path, std::u16string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    text->clear();
    // Each pair is joined low byte first: 41 00 gives 0x0041. An odd byte at the end is dropped,
    // so FF FE 41 00 42 yields just "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text->push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return true;
  }
  // Removed so that the mark does not reach the parser as part of the script.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  *text = qv::FromUtf8(bytes);
  return true;
}

// The engine through COM (the platform registers it on first need).
IActiveScript *NewEngine() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(u"JScript", &clsid))) return nullptr;
  IActiveScript *engine = nullptr;
  // The HRESULT is not needed, as the pointer stays null on failure and Run tests for that. COM
  // must already be initialised on this thread.
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, reinterpret_cast<void **>(&engine));
  return engine;
}

std::u16string HostFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the folder is empty.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  return qv::FromUtf8(std::filesystem::path(std::string(path, size_t(n))).parent_path().string());
}

int Usage() {
  std::fprintf(stderr, "usage: cscript [//nologo] file.js [arguments...]\n");
  return 1;
}

// Options count only before the script's path; what follows the path goes to the script untouched,
// even if it starts with two slashes.
int Run(int argc, char **argv) {
  bool logo = true;
  int at = 1;
  for (; at < argc && argv[at][0] == '/' && argv[at][1] == '/'; ++at) {
    std::string option = argv[at] + 2;
    for (auto &c : option) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Case is already folded, so //E:JScript passes as e:jscript, while //e:vbscript or an unknown
    // option prints the usage and returns 1.
    if (option == "nologo") logo = false;
    else if (option == "logo") logo = true;
    else if (option.rfind("e:", 0) == 0 && option != "e:jscript") return Usage();
    else if (option.rfind("e:", 0) != 0) return Usage();
  }
  if (at >= argc) return Usage();
  if (logo) std::printf("Quorvix Script Host version 5.8\n\n");
  std::string file = argv[at];
  std::u16string text;
  if (!ReadScript(file, &text)) {
    std::fprintf(stderr, "cscript: cannot read %s\n", file.c_str());
    return 1;
  }
  ScriptInfo info;
  std::error_code ec;
  // Built from the current folder without resolving links; the error_code form reports failure
  // without throwing.
  std::filesystem::path full = std::filesystem::absolute(file, ec);
  info.name = qv::FromUtf8(full.filename().string());
  info.fullName = qv::FromUtf8(full.string());
  info.hostPath = HostFolder();
  for (int i = at + 1; i < argc; ++i) info.arguments.push_back(qv::FromUtf8(argv[i]));

  CoInitialize(nullptr);
  IActiveScript *engine = NewEngine();
  if (!engine) {
    std::fprintf(stderr, "cscript: the JScript engine is not available\n");
    return 1;
  }
  IDispatch *wscript = NewWScript(info);
  Site site(qv::FromUtf8(file), wscript);
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  // The site must be in place before WScript is named, because the engine gets the object behind
  // that name through GetItemInfo.
  engine->SetScriptSite(&site);
  parse->InitNew();
  engine->AddNamedItem(u"WScript", SCRIPTITEM_ISVISIBLE);
  engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  // The engine is already connected, so the script runs within this call. Its errors arrive
  // through OnScriptError, which is why site.failed decides the exit code. A script that calls
  // Quit does not come back from here.
  parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
  parse->Release();
  // Closing makes the engine let go of the site and of script objects while both site and wscript
  // still exist.
  engine->Close();
  engine->Release();
  wscript->Release();
  CoUninitialize();
  return site.failed ? 1 : 0;
}

}  // namespace
}  // namespace qv::cscript

int main(int argc, char **argv) {
  try {
    return qv::cscript::Run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "cscript: out of memory\n");
    return 1;
  }
}
