// The WScript object: output, arguments, objects, Sleep and Quit.
#include "wscript.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <win32/systime.h>

namespace qv::cscript {
namespace {

// Builds the tree of script objects behind WScript. NewWScript creates the root and fills it with
// small functions; streams and argument lists are separate objects that the root owns and Part
// hands out. The functions capture their data by value, so they do not depend on the ScriptInfo
// after construction. Output passes through Write as UTF-8 bytes, and Quit ends the process
// through QuitNow without returning to the engine.
void Write(FILE *out, const std::u16string &text) {
  std::string bytes = qv::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// The FILE is borrowed: it must stay open as long as the object is used, and it is not closed
// here.
IDispatch *NewStream(FILE *out) {
  auto *stream = new HostObject;
  stream->Add(u"Write", [out](WORD, const Args &args, VARIANT *) {
    Write(out, ArgText(args, 0));
    return S_OK;
  });
  stream->Add(u"WriteLine", [out](WORD, const Args &args, VARIANT *) {
    std::u16string line = ArgText(args, 0);
    line += u'\n';
    Write(out, line);
    return S_OK;
  });
  stream->Add(u"WriteBlankLines", [out](WORD, const Args &args, VARIANT *) {
    VARIANT count;
    VariantInit(&count);
    if (args.empty() || FAILED(VariantChangeType(&count, args[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    // A zero or negative count writes nothing.
    for (LONG n = count.lVal; n > 0; --n) std::fputc('\n', out);
    return S_OK;
  });
  return stream;
}

IDispatch *NewStdIn() {
  auto *in = new HostObject;
  in->Add(u"ReadLine", [](WORD, const Args &, VARIANT *result) {
    std::string line;
    // At the end of input the line stays empty and the script gets an empty string; AtEndOfStream
    // tells that apart from a blank line.
    std::getline(std::cin, line);
    // Input with CRLF endings leaves a carriage return after getline: "ab\r" becomes "ab".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return SetText(result, qv::FromUtf8(line));
  });
  in->Add(u"AtEndOfStream", [](WORD, const Args &, VARIANT *result) {
    result->vt = VT_BOOL;
    // Peeking takes nothing from the input but may wait: on a terminal it blocks until something
    // is typed or the input ends.
    result->boolVal = std::cin.peek() == std::char_traits<char>::eof() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
  return in;
}

// A collection of texts: Count(), Item(i) / (i), length; walked by Enumerator and for...in.
IDispatch *NewList(std::vector<std::u16string> items) {
  auto *list = new HostObject;
  // Copied, not moved, because the item function below captures the same texts.
  list->SetItems(items);
  auto item = [items](WORD, const Args &args, VARIANT *result) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    VARIANT index;
    VariantInit(&index);
    if (FAILED(VariantChangeType(&index, args[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    // Indexes start at zero: with two items, 0 and 1 are valid and 2 gives DISP_E_BADINDEX.
    if (index.lVal < 0 || size_t(index.lVal) >= items.size()) return DISP_E_BADINDEX;
    return SetText(result, items[size_t(index.lVal)]);
  };
  auto count = [n = LONG(items.size())](WORD, const Args &, VARIANT *result) { return SetInt(result, n); };
  list->Add(u"Item", item);
  list->Add(u"Count", count);
  list->Add(u"length", count);
  list->SetDefault(item);
  return list;
}

// Named arguments "/name:value" or "/name": Item(name), Exists(name), Count, length; walking it
// gives the names.
IDispatch *NewNamed(std::vector<std::pair<std::u16string, std::u16string>> named) {
  auto *list = new HostObject;
  std::vector<std::u16string> names;
  for (const auto &n : named) names.push_back(n.first);
  list->SetItems(std::move(names));
  // Ignores case and returns the first match: given /a:1 /A:2, Item("a") is 1 although Count is 2.
  // The pointer leads into the function's own captured copy, so it holds only as long as that
  // function.
  auto find = [named](const std::u16string &name) -> const std::u16string * {
    for (const auto &n : named)
      if (_wcsicmp(n.first.c_str(), name.c_str()) == 0) return &n.second;
    return nullptr;
  };
  auto item = [find](WORD, const Args &args, VARIANT *result) {
    const std::u16string *value = find(ArgText(args, 0));
    if (!value) return S_OK;  // VT_EMPTY for a name not given
    return SetText(result, *value);
  };
  auto count = [n = LONG(named.size())](WORD, const Args &, VARIANT *result) { return SetInt(result, n); };
  list->Add(u"Item", item);
  list->Add(u"Exists", [find](WORD, const Args &args, VARIANT *result) {
    result->vt = VT_BOOL;
    // A name given without a value exists too, and Item then returns an empty string.
    result->boolVal = find(ArgText(args, 0)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
  list->Add(u"Count", count);
  list->Add(u"length", count);
  list->SetDefault(item);
  return list;
}

// A property giving a part object; with arguments, the part's default member: Arguments(0).
Member Part(IDispatch *part) {
  // Holds a plain pointer, so the part must be owned by the object this member is added to;
  // callers use Own for that.
  return [part](WORD, const Args &args, VARIANT *result) -> HRESULT {
    if (args.empty()) return SetObject(result, part);
    std::vector<VARIANT> call;
    // Reversed back into the last-to-first order that DISPPARAMS needs. The copies are shallow and
    // borrow the caller's strings and objects, so they must not be cleared.
    for (auto it = args.rbegin(); it != args.rend(); ++it) call.push_back(**it);
    DISPPARAMS params{call.data(), nullptr, UINT(call.size()), 0};
    return part->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, nullptr,
                        nullptr);
  };
}

IDispatch *NewArguments(const std::vector<std::u16string> &all) {
  std::vector<std::u16string> unnamed;
  std::vector<std::pair<std::u16string, std::u16string>> named;
  for (const auto &arg : all) {
    // The first colon splits name from value, so /out:c:\x gives "out" and "c:\x", and /v gives
    // "v" with an empty value. A lone slash counts as unnamed.
    if (arg.size() > 1 && arg[0] == u'/') {
      size_t colon = arg.find(u':');
      named.emplace_back(arg.substr(1, colon == std::u16string::npos ? std::u16string::npos : colon - 1),
                         colon == std::u16string::npos ? std::u16string() : arg.substr(colon + 1));
    } else {
      unnamed.push_back(arg);
    }
  }
  // The cast holds because NewList creates a HostObject. This list keeps the named arguments as
  // well: for a and /x:1 its length is 2, while Named and Unnamed have 1 each.
  auto *args = static_cast<HostObject *>(NewList(all));
  args->Add(u"Named", Part(args->Own(NewNamed(std::move(named)))));
  args->Add(u"Unnamed", Part(args->Own(NewList(std::move(unnamed)))));
  return args;
}

HRESULT MakeObject(const std::u16string &progId, bool running, VARIANT *result) {
  CLSID clsid;
  HRESULT hr = CLSIDFromString(progId.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  IUnknown *unk = nullptr;
  // Either attaches to an object already registered as running or creates a new one.
  hr = running ? GetActiveObject(clsid, nullptr, &unk)
               : CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                  reinterpret_cast<void **>(&unk));
  if (FAILED(hr)) return hr;
  IDispatch *disp = nullptr;
  // An object without IDispatch is of no use to a script and fails here. The first pointer is
  // released in both cases, and the reference gained here passes to the result.
  hr = unk->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&disp));
  unk->Release();
  if (FAILED(hr)) return hr;
  result->vt = VT_DISPATCH;
  result->pdispVal = disp;
  return S_OK;
}

}  // namespace

// _exit skips destructors and the usual flushing of stdio, so both streams are flushed by hand
// first. The system keeps the low eight bits of the code: 256 is seen as 0.
void QuitNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

IDispatch *NewWScript(const ScriptInfo &info) {
  auto *ws = new HostObject;
  auto text = [](std::u16string value) {
    return [value](WORD, const Args &, VARIANT *result) { return SetText(result, value); };
  };
  ws->Add(u"Echo", [](WORD, const Args &args, VARIANT *) {
    std::u16string line;
    // Arguments are joined by single blanks: Echo("a", 1) writes "a 1" and a newline.
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) line += u' ';
      line += ArgText(args, i);
    }
    line += u'\n';
    Write(stdout, line);
    return S_OK;
  });
  ws->Add(u"Quit", [](WORD, const Args &args, VARIANT *) -> HRESULT {
    VARIANT code;
    VariantInit(&code);
    // A missing code, or one that does not convert to a number, becomes 0.
    int exitCode = !args.empty() && SUCCEEDED(VariantChangeType(&code, args[0], 0, VT_I4)) ? int(code.lVal) : 0;
    QuitNow(exitCode);
  });
  ws->Add(u"Sleep", [](WORD, const Args &args, VARIANT *) {
    VARIANT ms;
    VariantInit(&ms);
    if (args.empty() || FAILED(VariantChangeType(&ms, args[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    // The test comes before the cast because -1 as a DWORD would be the endless wait.
    if (ms.lVal > 0) Sleep(DWORD(ms.lVal));
    return S_OK;
  });
  ws->Add(u"CreateObject", [](WORD, const Args &args, VARIANT *result) { return MakeObject(ArgText(args, 0), false, result); });
  ws->Add(u"GetObject", [](WORD, const Args &args, VARIANT *result) {
    if (!ArgText(args, 0).empty()) return E_NOTIMPL;  // binding a file by its path is not offered
    // The class name is the second argument, as in GetObject("", "Some.Class"); the first must be
    // empty.
    return MakeObject(ArgText(args, 1), true, result);
  });
  // Own ties the part's life to the root object, and Part adds a reference each time a script
  // reads the property.
  ws->Add(u"Arguments", Part(ws->Own(NewArguments(info.arguments))));
  ws->Add(u"ScriptName", text(info.name));
  ws->Add(u"ScriptFullName", text(info.fullName));
  ws->Add(u"Path", text(info.hostPath));
  ws->Add(u"FullName", text(info.hostPath + u"/cscript"));
  ws->Add(u"Name", text(u"Quorvix Script Host"));
  ws->Add(u"Version", text(u"5.8"));
  ws->Add(u"StdOut", Part(ws->Own(NewStream(stdout))));
  ws->Add(u"StdErr", Part(ws->Own(NewStream(stderr))));
  ws->Add(u"StdIn", Part(ws->Own(NewStdIn())));
  return ws;
}

}  // namespace qv::cscript
