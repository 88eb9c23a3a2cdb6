// Class objects served to other processes: qvtest_localserver in a second process, called
// by name with each type that crosses, objects handed back and released, server locks,
// two clients at once, a server that ends between calls; WaitForInputIdle; the frames'
// reader and the peer check.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <win32/com.h>
#include <win32/error.h>
#include <win32/oleauto.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/wstring.h>

#include "com/localserver.h"
#include "com/wire.h"
#include "server.h"
#include "support/test_env.h"

namespace {

// Owns one VARIANT: starts it as VT_EMPTY and frees its string or releases its object at the end
// of the scope.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
};

Var Text(const char16_t *t) {
  Var r;
  r.v.vt = VT_BSTR;
  r.v.bstrVal = SysAllocString(t);
  return r;
}
Var Long(int32_t n) {
  Var r;
  r.v.vt = VT_I4;
  r.v.lVal = n;
  return r;
}
Var Bool(bool b) {
  Var r;
  r.v.vt = VT_BOOL;
  r.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}

// What one call by name gave. hr starts as a failure, and description stays empty unless the
// member filled in an exception.
struct Outcome {
  HRESULT hr = E_FAIL;
  Var result;
  std::u16string description;
};

// args in the caller's order.
Outcome Call(IDispatch *d, const char16_t *name, std::vector<VARIANT> args = {}) {
  // When the name lookup fails, this returns before Invoke, with an empty result and the lookup's
  // own error, such as DISP_E_UNKNOWNNAME.
  Outcome out;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  out.hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(out.hr)) return out;
  // DISPPARAMS wants the last argument first: Add(40, 2) is sent as {2, 40}. Only the VARIANT
  // structs are copied, not the strings behind them, so the caller's Var objects must outlive the
  // call and still do the freeing.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  EXCEPINFO excep{};
  out.hr = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &out.result.v, &excep, nullptr);
  // The text is copied before its BSTR is freed. The caller of Invoke owns the strings in
  // EXCEPINFO; SysFreeString accepts null, so calls without an exception need no test here.
  if (excep.bstrDescription) out.description = excep.bstrDescription;
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  return out;
}

// Deleter for Ptr: gives back one reference instead of deleting, so a Ptr must be built from a
// pointer whose reference it may take over.
struct Release {
  void operator()(IUnknown *u) const {
    if (u) u->Release();
  }
};
template <class T>
using Ptr = std::unique_ptr<T, Release>;

// Gives each test a server process of its own, so the server's counters start from zero. A test's
// Ptr objects are gone when its body ends, before TearDown uninitializes COM.
class LocalServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    process_ = Start();
    ASSERT_NE(process_, nullptr);
    // The server registers its class before it enters its loop, so after this wait an activation
    // finds it.
    ASSERT_EQ(WaitForInputIdle(process_, 20000), 0u);
  }
  // Also runs when SetUp failed, and after a test that ended the server itself; a null process_
  // then skips the shutdown.
  void TearDown() override {
    if (process_) {
      // Quit is a member of the served objects, so stopping the server takes one more activation.
      Ptr<IDispatch> object(Make());
      if (object) Call(object.get(), u"Quit");
      // Releases the proxy before waiting for the process to end.
      object.reset();
      WaitForSingleObject(process_, 20000);
      CloseHandle(process_);
    }
    CoUninitialize();
  }
  // Returns the process handle, which the caller must close, or null when the server could not be
  // started. The thread handle is not needed and is closed at once.
  static HANDLE Start() {
    std::u16string command = qv::FromUtf8(std::string(QV_LOCALSERVER));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
  }
  // The returned reference belongs to the caller, normally a Ptr. A failed activation shows only
  // as null; tests that check the error code call CoCreateInstance themselves.
  static IDispatch *Make() {
    IDispatch *d = nullptr;
    CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void **>(&d));
    return d;
  }
  HANDLE process_ = nullptr;
};

TEST_F(LocalServer, MembersCarryEachTypeAcrossProcesses) {
  Ptr<IDispatch> object(Make());
  ASSERT_NE(object, nullptr);
  // Mixes characters of one, two and three UTF-8 bytes, so a text cut or converted wrongly on its
  // way there or back shows up.
  Var hello = Text(u"Grüße – 日本");
  Outcome echo = Call(object.get(), u"Echo", {hello.v});
  ASSERT_EQ(echo.hr, S_OK);
  ASSERT_EQ(echo.result.v.vt, VT_BSTR);
  EXPECT_EQ(qv::ToUtf8(echo.result.v.bstrVal), "Grüße – 日本");
  Var a = Long(40), b = Long(2);
  Outcome sum = Call(object.get(), u"Add", {a.v, b.v});
  ASSERT_EQ(sum.result.v.vt, VT_I4);
  EXPECT_EQ(sum.result.v.lVal, 42);
  Outcome count = Call(object.get(), u"Count");
  ASSERT_EQ(count.result.v.vt, VT_UI4);
  EXPECT_EQ(count.result.v.ulVal, 7u);
  EXPECT_EQ(Call(object.get(), u"Nothing").result.v.vt, VT_NULL);
  Var yes = Bool(true);
  Outcome flag = Call(object.get(), u"Flag", {yes.v});
  ASSERT_EQ(flag.result.v.vt, VT_BOOL);
  EXPECT_EQ(flag.result.v.boolVal, VARIANT_FALSE);
  // The HRESULT and the exception's description must both come back from the other process.
  Outcome refused = Call(object.get(), u"Fail");
  EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(qv::ToUtf8(refused.description), "refused on purpose");
  // Fails in the name lookup, so Invoke is not reached.
  EXPECT_EQ(Call(object.get(), u"NoSuchMember").hr, DISP_E_UNKNOWNNAME);
  // Other interfaces do not cross.
  IUnknown *other = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&other)), E_NOINTERFACE);
}

TEST_F(LocalServer, ObjectResultsAreCalledAndTheirReleaseReachesTheServer) {
  Ptr<IDispatch> object(Make());
  ASSERT_NE(object, nullptr);
  // Already counts the object held here; the checks below compare with this number rather than
  // with a fixed one.
  const int32_t before = Call(object.get(), u"Live").result.v.lVal;
  IDispatch *child = nullptr;
  {
    Outcome made = Call(object.get(), u"Child");
    ASSERT_EQ(made.result.v.vt, VT_DISPATCH);
    child = made.result.v.pdispVal;
    // The Var inside the outcome releases its reference at the end of this block. The extra one
    // keeps the child alive, and is then the only one the test holds.
    child->AddRef();
  }
  // The child lives in the server's process, so its count rises by one there.
  EXPECT_EQ(Call(object.get(), u"Live").result.v.lVal, before + 1);
  Var text = Text(u"from the child");
  EXPECT_EQ(qv::ToUtf8(Call(child, u"Echo", {text.v}).result.v.bstrVal), "from the child");
  // Drops the last reference. The server must have let go of its object by the time it answers the
  // next Live.
  child->Release();
  EXPECT_EQ(Call(object.get(), u"Live").result.v.lVal, before);
}

TEST_F(LocalServer, LockServerKeepsTheServersCount) {
  IClassFactory *factory = nullptr;
  ASSERT_EQ(CoGetClassObject(kLocalTestClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void **>(&factory)),
            S_OK);
  Ptr<IClassFactory> held(factory);
  // Raises the counter in the server's process, which Locks then reads through an ordinary object.
  // It is 1 because this test's server started at 0.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  Ptr<IDispatch> object(Make());
  EXPECT_EQ(Call(object.get(), u"Locks").result.v.lVal, 1);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(Call(object.get(), u"Locks").result.v.lVal, 0);
}

TEST_F(LocalServer, TwoClientsAreServedOneCallAtATime) {
  // One slot for each client, written only by its own thread, so no lock is needed. The -1 stays
  // when a client got no object, which keeps that apart from 0, an overlapping call.
  std::vector<int32_t> alone(2, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < 2; ++i) {
    // i is captured by value because the loop goes on changing it; alone is captured by reference
    // and outlives the threads, which are joined below.
    clients.emplace_back([&, i] {
      // COM is set up per thread, so each client does it for itself. The inner block releases the
      // object before CoUninitialize.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      {
        Ptr<IDispatch> object(Make());
        int32_t all = 1;
        // Busy answers 1 when it ran alone, and the & keeps one bad round: 1, 0, 1 ends as 0.
        for (int round = 0; object && round < 3; ++round) all &= Call(object.get(), u"Busy").result.v.lVal;
        alone[size_t(i)] = object ? all : -1;
      }
      CoUninitialize();
    });
  }
  // The slots may be read only after both threads have ended.
  for (auto &t : clients) t.join();
  EXPECT_EQ(alone, (std::vector<int32_t>{1, 1}));
}

TEST_F(LocalServer, AServerThatEndsDisconnectsItsProxies) {
  Ptr<IDispatch> object(Make());
  ASSERT_NE(object, nullptr);
  TerminateProcess(process_, 1);
  // TerminateProcess may return before the process is gone; without this wait the call below could
  // still reach it.
  WaitForSingleObject(process_, 20000);
  CloseHandle(process_);
  // Tells TearDown that there is no server left to stop and no handle left to close.
  process_ = nullptr;
  Var text = Text(u"anyone?");
  // Call returns the error of whichever step fails first, the name lookup or the invoke.
  EXPECT_EQ(Call(object.get(), u"Echo", {text.v}).hr, RPC_E_DISCONNECTED);
  // Its socket is left behind; the next activation finds no class (the next server replaces it).
  IDispatch *again = nullptr;
  EXPECT_EQ(CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void **>(&again)),
            REGDB_E_CLASSNOTREG);
}

// Where the socket of `clsid` lives in the tests' home (short enough for an address).
std::string ClassSocket(REFCLSID clsid) {
  // The text form of a GUID takes 39 characters with its braces and closing zero, so 64 are
  // enough.
  OLECHAR text[64] = {};
  StringFromGUID2(clsid, text, 64);
  std::filesystem::path folder = std::filesystem::canonical(qvtest::Home()) / "com";
  // bind does not create folders, and a test may need this one before any server has run.
  std::filesystem::create_directories(folder);
  return (folder / qv::ToUtf8(text)).string();
}

// A Unix socket bound to `path` (listening when `listening`); -1 when it cannot be made.
int BoundSocket(const std::string &path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
  // The extra byte is the closing zero, for which the length check above keeps room.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind alone creates the file, but connections are refused until listen is called. A test uses
  // the gap between the two to play a server that is still starting.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A connection succeeds as soon as the other side listens, even if it does not call accept,
// because the kernel queues it. The test can therefore be both sides on one thread.
bool Reaches(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool reached = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return reached;
}

// A server that has bound its class's name and does not listen yet keeps the name through an
// activation that finds nobody there; once it listens, it is reached under that name.
TEST(LocalServerActivation, AnActivationLeavesTheSocketOfAServerStillStarting) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const std::string path = ClassSocket(kUnservedClass);
  ASSERT_FALSE(path.empty());
  // bind fails on a name that already exists, even when nobody is behind it.
  unlink(path.c_str());
  int starting = BoundSocket(path, false);
  ASSERT_GE(starting, 0) << path;
  IDispatch *d = nullptr;
  // The name is there but refuses connections, which must read as a class nobody serves.
  EXPECT_EQ(CoCreateInstance(kUnservedClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void **>(&d)),
            REGDB_E_CLASSNOTREG);
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << "the activation removed the socket";
  // The same descriptor starts to listen now. Had the activation removed the file, listen would
  // still succeed, but no client could find the socket by its path.
  ASSERT_EQ(listen(starting, 4), 0);
  EXPECT_TRUE(Reaches(path)) << "the server listens on a name nobody reaches";
  close(starting);
  unlink(path.c_str());
  CoUninitialize();
}

// The socket a server that ended left at its class's name is replaced by the next server
// that registers.
TEST(LocalServerActivation, ARegisteringServerReplacesTheSocketOfOneThatEnded) {
  // The very name the server started below must bind, as it registers the same class.
  const std::string path = ClassSocket(kLocalTestClass);
  ASSERT_FALSE(path.empty());
  unlink(path.c_str());
  int left = BoundSocket(path, true);
  ASSERT_GE(left, 0) << path;
  close(left);  // the file stays, nobody behind it
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::u16string command = qv::FromUtf8(std::string(QV_LOCALSERVER));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  // Idle comes after registration, so by then the old socket must have been replaced.
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 20000), 0u);
  IDispatch *raw = nullptr;
  EXPECT_EQ(CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void **>(&raw)),
            S_OK);
  Ptr<IDispatch> object(raw);
  if (object) {
    Var hello = Text(u"again");
    Outcome echo = Call(object.get(), u"Echo", {hello.v});
    ASSERT_EQ(echo.result.v.vt, VT_BSTR);
    EXPECT_EQ(qv::ToUtf8(echo.result.v.bstrVal), "again");
    Call(object.get(), u"Quit");
    // This Ptr lives until the end of the function, after CoUninitialize, so the proxy must be
    // released by hand here.
    object.reset();
  } else {
    // Without an object there is no way to call Quit, and the server's own limit of 60 s is longer
    // than the wait below.
    TerminateProcess(info.hProcess, 1);
  }
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  CoUninitialize();
}

TEST(LocalServerActivation, AClassNobodyServesIsNotRegistered) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  IDispatch *d = nullptr;
  EXPECT_EQ(CoCreateInstance(kUnservedClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void **>(&d)),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

// A socket's address holds 107 bytes; a home deeper than that leaves for its class sockets
// still serves its classes (the sockets then live in the session's folder).
TEST(LocalServerActivation, AHomeTooDeepForASocketsAddressStillServes) {
  // Kept to put the home back at the end, because the tests share one process environment.
  const std::string outer = qvtest::Home();
  std::filesystem::path deep = qvtest::FreshFolder("deep");
  while (deep.string().size() < 120) deep /= "a-folder-of-a-long-name";
  // Each step of the loop adds 24 bytes, the slash included: a start of 50 bytes grows to 74, 98
  // and 122. The home alone is then too long, before the class's own name is added.
  std::filesystem::create_directories(deep);
  // Must come before the server starts: CreateProcessW gets no environment block, so the child
  // inherits this one. Client and server then work from the same home and must arrive at the same
  // socket.
  ASSERT_EQ(setenv("QUORVIX_HOME", deep.c_str(), 1), 0);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::u16string command = qv::FromUtf8(std::string(QV_LOCALSERVER));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(info.hThread);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 20000), 0u);
  IDispatch *raw = nullptr;
  EXPECT_EQ(CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void **>(&raw)),
            S_OK);
  Ptr<IDispatch> object(raw);
  if (object) {
    Var hello = Text(u"deep");
    Outcome echo = Call(object.get(), u"Echo", {hello.v});
    ASSERT_EQ(echo.result.v.vt, VT_BSTR);
    EXPECT_EQ(qv::ToUtf8(echo.result.v.bstrVal), "deep");
    Call(object.get(), u"Quit");
    object.reset();
  } else {
    TerminateProcess(info.hProcess, 1);
  }
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  CoUninitialize();
  setenv("QUORVIX_HOME", outer.c_str(), 1);
}

TEST(LocalServerActivation, OnlyTheSameUsersPeersAreServed) {
  int pair[2];
  // Both ends belong to this process, so the peer's user is certainly the same.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(qv::com::PeerIsSameUser(pair[0]));
  close(pair[0]);
  close(pair[1]);
  // A descriptor that is no socket has no peer to trust.
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  EXPECT_FALSE(qv::com::PeerIsSameUser(pipes[0]));
  close(pipes[0]);
  close(pipes[1]);
}

TEST(LocalServerFrames, OnlyWholeFramesOfKnownTypesAreRead) {
  using namespace qv::com::wire;
  Request call;
  call.op = Op::Invoke;
  call.object = 3;
  call.id = 7;
  call.flags = 3;
  Value text;
  text.vt = 8;
  text.text = u"ab";
  Value number;
  number.vt = 3;
  number.i4 = -5;
  call.args = {text, number};
  // The one good body. The refusals below are this body cut, extended or patched, or the same call
  // encoded with other arguments.
  std::string body = EncodeRequest(call);
  Request back;
  ASSERT_TRUE(DecodeRequest(reinterpret_cast<const uint8_t *>(body.data()), body.size(), &back));
  EXPECT_EQ(back.args.size(), 2u);
  EXPECT_EQ(qv::ToUtf8(back.args[0].text), "ab");
  EXPECT_EQ(back.args[1].i4, -5);
  // Every shorter body, one byte more, an unknown type and too many arguments are refused.
  for (size_t n = 0; n < body.size(); ++n)
    EXPECT_FALSE(DecodeRequest(reinterpret_cast<const uint8_t *>(body.data()), n, &back)) << n;
  // The decoder must use up the body exactly; bytes left over are an error too.
  std::string longer = body + "x";
  EXPECT_FALSE(DecodeRequest(reinterpret_cast<const uint8_t *>(longer.data()), longer.size(), &back));
  Value odd;
  odd.vt = 5;  // VT_R8 does not cross
  call.args = {odd};
  // The encoder writes the type as given, so it is the decoder that has to refuse it.
  std::string typed = EncodeRequest(call);
  EXPECT_FALSE(DecodeRequest(reinterpret_cast<const uint8_t *>(typed.data()), typed.size(), &back));
  // Each argument is valid by itself, so only the count, one above the limit, can be the reason
  // for the refusal.
  call.args.assign(kMaxArguments + 1, number);
  std::string many = EncodeRequest(call);
  EXPECT_FALSE(DecodeRequest(reinterpret_cast<const uint8_t *>(many.data()), many.size(), &back));
  // A text longer than its frame.
  std::string lying = body;
  // The text has 2 characters; with 0x7F in any byte of its length it claims at least 127, far
  // more than the body holds. The index depends on the encoded fields in front of it and must move
  // when their layout changes.
  lying[17] = char(0x7F);  // the first argument's text length
  EXPECT_FALSE(DecodeRequest(reinterpret_cast<const uint8_t *>(lying.data()), lying.size(), &back));
}

TEST(InputIdle, ItWaitsForTheFirstIdleMessageWaitAndTimesOutWithoutALoop) {
  // CreateProcessW may write into its command line, so it gets a writable string. The 5 s keep the
  // program alive well past the 300 ms wait.
  std::u16string command = u"/bin/sleep 5";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // sleep has no message loop and so does not become idle; the wait has to run out.
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 300), DWORD(WAIT_TIMEOUT));
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

}  // namespace
