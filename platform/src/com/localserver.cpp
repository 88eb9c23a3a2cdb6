// Calls across processes to a registered class object. The server side accepts connections
// of its own user only (SO_PEERCRED), reads each call as a frame (com/wire.h) on a thread of
// the connection and hands it to the registering thread through a hidden window, so that the
// thread's message loop runs the calls one at a time; objects handed out are numbered per
// connection and released when the client releases them or the connection ends. The client
// side answers IClassFactory and IDispatch(Ex) through proxies sharing the connection; a
// server that ended makes every later call answer RPC_E_DISCONNECTED.
#include "com/localserver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <win32/oleauto.h>
#include <win32/sync.h>
#include <win32/user.h>
#include <win32/wstring.h>

#include "com/internal.h"
#include "com/wire.h"
#include "kernel/home.h"
#include "qvcom/unknown.h"
#include "sync/named.h"

namespace qv::com {
namespace {

// ---- sockets and frames ----------------------------------------------------------------

bool WriteAll(int fd, const char *data, size_t size) {
  // send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL
  // turns a peer that has gone into a failed send, and so into false, instead of a SIGPIPE that
  // would end the process.
  while (size) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Fills the whole buffer or fails. recv answers 0 when the peer has closed, which counts as
// failure too, so a frame cut short is never handed on. A size of 0 succeeds without touching the
// socket.
bool ReadAll(int fd, char *data, size_t size) {
  while (size) {
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A frame is the body's length in four bytes, low byte first, and then the body: 300 bytes (0x12C)
// are announced as 2C 01 00 00. The limit is checked before the first byte goes out, so a body
// that is too long leaves nothing half written.
bool SendFrame(int fd, const std::string &body) {
  if (body.size() > wire::kMaxFrame) return false;
  char head[4];
  uint32_t n = uint32_t(body.size());
  for (int i = 0; i < 4; ++i) head[i] = char(n >> (8 * i));
  return WriteAll(fd, head, 4) && WriteAll(fd, body.data(), body.size());
}

bool ReceiveFrame(int fd, std::string *body) {
  unsigned char head[4];
  if (!ReadAll(fd, reinterpret_cast<char *>(head), 4)) return false;
  uint32_t n = uint32_t(head[0]) | (uint32_t(head[1]) << 8) | (uint32_t(head[2]) << 16) | (uint32_t(head[3]) << 24);
  // Checked before the resize, so that the announced length cannot make this side allocate more
  // than kMaxFrame.
  if (n > wire::kMaxFrame) return false;
  body->resize(n);
  return ReadAll(fd, body->data(), n);
}

// Room for the name a registering server binds first (".{CLSID}.<process id>").
constexpr size_t kBindingRoom = 1 + 1 + 10;

// The socket of a class: $QUORVIX_HOME/com/{CLSID}, or in the session's socket folder when
// the home lies too deep for an address (and the name bound first); empty when neither can
// be had.
std::string SocketPath(REFCLSID clsid) {
  // The braced form has 38 characters. With kBindingRoom's 12 (two dots and up to ten digits) the
  // folder is asked to leave room for 50, so the longer binding name fits as well.
  std::string name = qv::ToUtf8(GuidText(clsid));
  std::string folder = qv::sync::named::SocketFolder("com", name.size() + kBindingRoom);
  return folder.empty() ? std::string() : folder + "/" + name;
}

// The name a starting server binds and listens on before the socket takes the class's name:
// beside it, so that the rename stays in the folder.
std::string BindingPath(const std::string &path) {
  // Example: "/run/x/com/{C}" in process 4711 gives "/run/x/com/.{C}.4711". The process id keeps
  // two servers that start at the same time from binding the same name.
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." + std::to_string(getpid());
}

// The path and its terminator must fit into sun_path. SocketPath sees to that by asking
// SocketFolder for a folder with enough room left.
sockaddr_un Address(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// ---- values ------------------------------------------------------------------------------

BSTR NewBstr(const std::u16string &text) {
  BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

// ---- server side ---------------------------------------------------------------------

struct Registration;

// One accepted client. Its thread runs ServeConnection with a raw pointer to this struct, so the
// struct may go only after that thread has been joined. Each entry of `objects` holds one
// reference.
struct Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::map<uint32_t, IUnknown *> objects;  // touched on the registering thread only
  // Starts at 1 because 0 is the class object. A released number is not handed out again (until
  // the counter wraps), so a late call with it finds nothing instead of some other object.
  uint32_t next = 1;
};

// One call waiting for the registering thread.
struct PendingCall {
  Connection *connection = nullptr;
  const wire::Request *request = nullptr;  // null: the connection ended, release its objects
  wire::Reply reply;
  // Set under the registration's lock. The struct lives on the stack of the connection's thread,
  // so the window procedure may use it only while RunOnServerThread is still waiting.
  bool done = false;
};

// One registered class with all that serves it: a reference to the object, the hidden window on
// the registering thread, the listening socket and the threads. Those threads hold raw pointers to
// it, so CoRevokeClassObject joins them before deleting it.
struct Registration {
  DWORD cookie = 0;
  CLSID clsid{};
  IUnknown *object = nullptr;
  HWND window = nullptr;
  // The thread that owns the window. CoRevokeClassObject compares it with its own, since a window
  // can be destroyed only by the thread that created it.
  DWORD thread = 0;
  int listener = -1;
  std::string path;
  std::thread acceptor;
  std::mutex lock;  // connections, pending, revoked
  std::condition_variable changed;
  // Held by pointer, so that a Connection keeps its address when the vector grows or entries are
  // erased; its thread goes on using that address.
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<PendingCall *> pending;
  // Goes from false to true once. It frees connection threads that wait for a call which will not
  // run any more, and keeps Accept from adding a connection.
  bool revoked = false;
};

// kCallMessage carries the Registration in wParam and the PendingCall in lParam; kRevokeMessage
// carries nothing. Both are handled in ServerWindowProc.
constexpr UINT kCallMessage = WM_USER + 0x3C0;
constexpr UINT kRevokeMessage = WM_USER + 0x3C1;

// The registrations of this process. The lock covers the list and the counter. Cookies start at 1,
// so the 0 that CoRegisterClassObject stores before it has succeeded is not the first cookie.
struct Registry {
  std::mutex lock;
  std::vector<Registration *> list;
  DWORD nextCookie = 1;
};
Registry &TheRegistry() {
  static auto *registry = new Registry;  // lives until exit, as its threads may
  return *registry;
}

// The flag changes under the lock, so a waiter cannot miss it between testing and falling asleep.
// All connection threads of the registration share one condition, hence notify_all: each wakes and
// tests its own call.
void Finish(Registration *r, PendingCall *call) {
  std::lock_guard guard(r->lock);
  call->done = true;
  r->changed.notify_all();
}

// A VARIANT of a request's value (VT_DISPATCH from the connection's objects).
void ToVariant(Connection &c, const wire::Value &v, VARIANT *out) {
  VariantInit(out);
  switch (v.vt) {
    case VT_NULL: out->vt = VT_NULL; break;
    case VT_I4: out->vt = VT_I4; out->lVal = v.i4; break;
    case VT_UI4: out->vt = VT_UI4; out->ulVal = v.u4; break;
    case VT_BOOL: out->vt = VT_BOOL; out->boolVal = v.i4 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR: out->vt = VT_BSTR; out->bstrVal = NewBstr(v.text); break;
    case VT_DISPATCH: {
      out->vt = VT_DISPATCH;
      out->pdispVal = nullptr;
      auto it = c.objects.find(v.u4);
      // QueryInterface adds a reference for the VARIANT, separate from the one in the map. A
      // number that is not in the map leaves a null object pointer, and the call still goes ahead.
      if (v.u4 != wire::kNoObject && it != c.objects.end())
        it->second->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&out->pdispVal));
      break;
    }
    default: break;
  }
}

// A result as it crosses: objects numbered in the connection; other small integers as VT_I4;
// what else converts to text as text.
HRESULT FromVariant(Connection &c, const VARIANT &in, wire::Value *out) {
  // A reference to another VARIANT is followed one level, so that the value itself crosses.
  const VARIANT &v = (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal) ? *in.pvarVal : in;
  *out = wire::Value{};
  switch (v.vt) {
    case VT_EMPTY: out->vt = VT_EMPTY; return S_OK;
    case VT_NULL: out->vt = VT_NULL; return S_OK;
    case VT_BOOL: out->vt = VT_BOOL; out->i4 = v.boolVal ? -1 : 0; return S_OK;
    case VT_I4: out->vt = VT_I4; out->i4 = v.lVal; return S_OK;
    case VT_INT: out->vt = VT_I4; out->i4 = v.intVal; return S_OK;
    // Narrow integers are widened with their sign: a VT_I2 of -5 crosses as a VT_I4 of -5. The
    // original type is not kept.
    case VT_I2: out->vt = VT_I4; out->i4 = v.iVal; return S_OK;
    case VT_I1: out->vt = VT_I4; out->i4 = v.cVal; return S_OK;
    case VT_UI1: out->vt = VT_I4; out->i4 = v.bVal; return S_OK;
    case VT_UI2: out->vt = VT_I4; out->i4 = v.uiVal; return S_OK;
    case VT_UI4: out->vt = VT_UI4; out->u4 = v.ulVal; return S_OK;
    case VT_UINT: out->vt = VT_UI4; out->u4 = v.uintVal; return S_OK;
    case VT_BSTR:
      out->vt = VT_BSTR;
      out->text.assign(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      out->vt = VT_DISPATCH;
      out->u4 = wire::kNoObject;
      // punkVal and pdispVal share the union, so this serves both types. A null object is a valid
      // result and crosses as kNoObject.
      if (!v.punkVal) return S_OK;
      IUnknown *object = nullptr;
      if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object))) || !object)
        return DISP_E_TYPEMISMATCH;
      // The reference just obtained moves into the map and stays there until the client releases
      // the number or the connection ends.
      out->u4 = c.next++;
      c.objects[out->u4] = object;
      return S_OK;
    }
    default: {
      VARIANT text;
      VariantInit(&text);
      // Types without a case of their own, such as VT_R8, reach the client as VT_BSTR. A value
      // that has no text form makes the whole call fail.
      if (FAILED(VariantChangeType(&text, const_cast<VARIANT *>(&v), 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      out->vt = VT_BSTR;
      out->text.assign(text.bstrVal ? text.bstrVal : u"", text.bstrVal ? SysStringLen(text.bstrVal) : 0);
      VariantClear(&text);
      return S_OK;
    }
  }
}

// Runs one call on the registering thread.
void Execute(Connection &c, const wire::Request &request, wire::Reply *reply) {
  // The number is looked up again for each call, so one that was released or never given out fails
  // just this call; the connection goes on.
  auto found = c.objects.find(request.object);
  if (found == c.objects.end()) {
    reply->hr = RPC_E_INVALID_OBJECT;
    return;
  }
  IUnknown *object = found->second;
  switch (request.op) {
    case wire::Op::CreateInstance: {
      IClassFactory *factory = nullptr;
      if (FAILED(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) || !factory) {
        reply->hr = E_NOINTERFACE;
        return;
      }
      IUnknown *made = nullptr;
      // IDispatch is requested whatever the client wanted, because calls cross only in that form.
      // The client's own interface id is answered by its proxy. The new reference goes into the
      // map under the number sent back.
      reply->hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&made));
      factory->Release();
      if (SUCCEEDED(reply->hr) && made) {
        reply->number = c.next++;
        c.objects[reply->number] = made;
      } else if (SUCCEEDED(reply->hr)) {
        // A factory that reports success without an object is answered as an error, since the
        // client would otherwise build a proxy on a number that stands for nothing.
        reply->hr = E_NOINTERFACE;
      }
      return;
    }
    case wire::Op::LockServer: {
      IClassFactory *factory = nullptr;
      if (FAILED(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) || !factory) {
        reply->hr = E_NOINTERFACE;
        return;
      }
      // For this operation `id` is not a DISPID but the flag: 1 locks, 0 unlocks.
      reply->hr = factory->LockServer(request.id ? TRUE : FALSE);
      factory->Release();
      return;
    }
    case wire::Op::GetIDsOfNames: {
      IDispatch *d = nullptr;
      if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))) || !d) {
        reply->hr = E_NOINTERFACE;
        return;
      }
      // Copied because the names are passed as writable pointers while the request is const.
      std::u16string name = request.name;
      LPOLESTR names[1] = {name.data()};
      DISPID id = DISPID_UNKNOWN;
      reply->hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
      // DISPIDs are signed and cross as the same 32 bits: DISPID_UNKNOWN (-1) travels as
      // 0xFFFFFFFF, and the proxy casts it back.
      reply->number = uint32_t(id);
      d->Release();
      return;
    }
    case wire::Op::Invoke: {
      IDispatch *d = nullptr;
      if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))) || !d) {
        reply->hr = E_NOINTERFACE;
        return;
      }
      std::vector<VARIANT> args(request.args.size());
      // The request lists arguments first to last, DISPPARAMS wants them last to first. With
      // three, args[0] gets request.args[2] and args[2] gets request.args[0].
      for (size_t i = 0; i < args.size(); ++i) ToVariant(c, request.args[args.size() - 1 - i], &args[i]);
      DISPID put = DISPID_PROPERTYPUT;
      DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
      // IDispatch expects the new value of a property put as an argument named DISPID_PROPERTYPUT.
      // Names do not cross, so that one is rebuilt from the flags; it refers to args[0], the last
      // argument of the request.
      if (request.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
      }
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO excep{};
      UINT argError = 0;
      reply->hr = d->Invoke(DISPID(request.id), IID_NULL, 0, WORD(request.flags), &params, &result, &excep, &argError);
      // The object may leave its error texts to be filled in later through this callback. It has
      // to run here, since a function pointer means nothing in the client's process.
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      if (excep.bstrSource) reply->source.assign(excep.bstrSource, SysStringLen(excep.bstrSource));
      if (excep.bstrDescription) reply->description.assign(excep.bstrDescription, SysStringLen(excep.bstrDescription));
      // The caller of Invoke owns these strings. They are freed once copied into the reply;
      // SysFreeString ignores null.
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
      if (SUCCEEDED(reply->hr)) {
        // Only a successful call has a result to convert. If that result cannot cross, its error
        // replaces the success, so the client is not told of a value it does not get.
        HRESULT hr = FromVariant(c, result, &reply->result);
        if (FAILED(hr)) reply->hr = hr;
      }
      VariantClear(&result);
      for (auto &a : args) VariantClear(&a);
      d->Release();
      return;
    }
    case wire::Op::Release:
      // Taken out of the map before Release, because Release can run the object's destructor and
      // the map must not name an object that is already gone.
      c.objects.erase(found);
      object->Release();
      reply->hr = S_OK;
      return;
  }
  // Each case above returns, so only an operation without a case ends up here.
  reply->hr = E_UNEXPECTED;
}

// The map is emptied before the first Release, so code run by a destructor does not meet a
// half-released map. A second call finds it empty and does nothing, which CoRevokeClassObject
// relies on.
void ReleaseAll(Connection &c) {
  auto objects = std::move(c.objects);
  c.objects.clear();
  for (auto &[number, object] : objects) object->Release();
}

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallMessage) {
    auto *r = reinterpret_cast<Registration *>(wParam);
    auto *call = reinterpret_cast<PendingCall *>(lParam);
    // Exceptions end here: one that passed through the message dispatch would also skip Finish,
    // and the connection's thread would go on waiting for its answer.
    try {
      if (call->request) Execute(*call->connection, *call->request, &call->reply);
      else ReleaseAll(*call->connection);
    } catch (const std::bad_alloc &) {
      call->reply.hr = E_OUTOFMEMORY;
    } catch (...) {
      call->reply.hr = E_UNEXPECTED;
    }
    Finish(r, call);
    return 0;
  }
  if (message == kRevokeMessage) {
    // Sent by CoRevokeClassObject from another thread, so that the window is destroyed on the
    // thread that owns it.
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Hands `call` to the registering thread and waits for its end (or the registration's).
void RunOnServerThread(Registration *r, PendingCall *call) {
  {
    std::lock_guard guard(r->lock);
    if (r->revoked) {
      call->reply.hr = RPC_E_DISCONNECTED;
      return;
    }
    r->pending.push_back(call);
  }
  // Posted without holding the lock, which Finish needs on the other thread. The call runs when
  // the registering thread's message loop takes the message. When the window is already gone the
  // post fails, and the call is ended here.
  if (!PostMessageW(r->window, kCallMessage, reinterpret_cast<WPARAM>(r), reinterpret_cast<LPARAM>(call))) {
    std::lock_guard guard(r->lock);
    call->reply.hr = RPC_E_DISCONNECTED;
    call->done = true;
  }
  std::unique_lock guard(r->lock);
  // Testing `done` in the condition also covers a call that finished before this wait began, and
  // wake-ups meant for other calls.
  r->changed.wait(guard, [&] { return call->done || r->revoked; });
  // `done` is looked at first, so a call that finished just as the class was revoked keeps its
  // real answer.
  if (!call->done) call->reply.hr = RPC_E_DISCONNECTED;
  std::erase(r->pending, call);
}

// Body of a connection's thread: one request, one reply, strictly in turn. The loop ends when a
// frame cannot be read, decoded or answered. The request and its call stay on this stack while the
// registering thread works on them.
void ServeConnection(Registration *r, Connection *c) {
  std::string body;
  while (ReceiveFrame(c->fd, &body)) {
    wire::Request request;
    if (!wire::DecodeRequest(reinterpret_cast<const uint8_t *>(body.data()), body.size(), &request)) break;
    PendingCall call;
    call.connection = c;
    call.request = &request;
    RunOnServerThread(r, &call);
    if (!SendFrame(c->fd, wire::EncodeReply(call.reply))) break;
  }
  // A call without a request makes the registering thread release what the client left behind.
  // After a revocation it returns without running, and CoRevokeClassObject releases the objects
  // instead.
  PendingCall close;
  close.connection = c;
  RunOnServerThread(r, &close);
  // Only shut down, not closed: whoever joins this thread closes the descriptor, so its number
  // cannot be reused while the Connection still refers to it.
  shutdown(c->fd, SHUT_RDWR);
  // The last step. Accept joins under the registration's lock once it sees this flag, so nothing
  // that needs that lock may follow.
  c->finished = true;
}

void Accept(Registration *r) {
  for (;;) {
    int fd = accept4(r->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    if (!PeerIsSameUser(fd)) {
      close(fd);
      continue;
    }
    std::lock_guard guard(r->lock);
    // Tested under the lock that also covers adding to the list: a connection is either in the
    // list when CoRevokeClassObject empties it or is dropped here.
    if (r->revoked) {
      close(fd);
      return;
    }
    // Connections that ended are joined here, so a long-running server keeps no list of them.
    for (auto it = r->connections.begin(); it != r->connections.end();) {
      if ((*it)->finished) {
        (*it)->thread.join();
        close((*it)->fd);
        it = r->connections.erase(it);
      } else {
        ++it;
      }
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // This reference belongs to number 0 of this connection and is given up like that of any other
    // number. The registration keeps its own.
    r->object->AddRef();
    c->objects[0] = r->object;  // number 0: the class object
    Connection *raw = c.get();
    r->connections.push_back(std::move(c));
    // Started after number 0 is in place, so the first request finds the class object, and still
    // under the lock, so nobody takes a Connection from the list before its thread is set.
    raw->thread = std::thread(ServeConnection, r, raw);
  }
}

ATOM ServerWindowClass() {
  // Registered once, on first use. If that fails, the 0 is kept and later registrations of a class
  // object fail as well.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ServerWindowProc;
    wc.lpszClassName = u"QvLocalServerCalls";
    return RegisterClassW(&wc);
  }();
  return atom;
}

// ---- client side -------------------------------------------------------------------------

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  ~Channel() { close(fd_); }
  // The return value tells only whether the exchange worked; the object's own answer is in
  // reply->hr, so callers test both.
  HRESULT Call(const wire::Request &request, wire::Reply *reply) {
    // Held from request to reply. Replies carry no mark of their request, so a second thread must
    // wait until the first has read its own.
    std::lock_guard guard(lock_);
    if (dead_) return RPC_E_DISCONNECTED;
    std::string body;
    if (!SendFrame(fd_, wire::EncodeRequest(request)) || !ReceiveFrame(fd_, &body) ||
        !wire::DecodeReply(reinterpret_cast<const uint8_t *>(body.data()), body.size(), reply)) {
      // After a failed exchange the position in the stream is unknown, so the channel is given up
      // for good and later calls return at once.
      dead_ = true;
      return RPC_E_DISCONNECTED;
    }
    return S_OK;
  }

 private:
  int fd_;
  std::mutex lock_;
  bool dead_ = false;
};
using SharedChannel = std::shared_ptr<Channel>;

// The object number a proxy stands for; released across the connection with the last reference.
class ProxyBase {
 protected:
  ProxyBase(SharedChannel channel, uint32_t number) : channel_(std::move(channel)), number_(number) {}
  // The outcome is ignored. If the connection is dead, the server drops the object when it ends
  // the connection on its side.
  void ReleaseRemote() {
    wire::Request request;
    request.op = wire::Op::Release;
    request.object = number_;
    wire::Reply reply;
    channel_->Call(request, &reply);
  }
  SharedChannel channel_;
  uint32_t number_;
};

IDispatch *NewDispatchProxy(const SharedChannel &channel, uint32_t number);

class DispatchProxy final : public Object<Answers<IDispatchEx, IID_IDispatch, IID_IDispatchEx>>, ProxyBase {
 public:
  DispatchProxy(SharedChannel channel, uint32_t number) : ProxyBase(std::move(channel), number) {}
  const Channel *channel() const { return channel_.get(); }
  uint32_t number() const { return number_; }

  HRESULT GetTypeInfoCount(UINT *count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids) return E_POINTER;
    try {
      HRESULT result = S_OK;
      for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // The first failure stops the asking, but the remaining ids are still set. With three
        // names of which the second is unknown, ids[0] is valid, ids[1] and ids[2] are
        // DISPID_UNKNOWN, and two requests were sent.
        if (FAILED(result)) continue;
        wire::Request request;
        request.op = wire::Op::GetIDsOfNames;
        request.object = number_;
        request.name = names[i] ? names[i] : u"";
        wire::Reply reply;
        HRESULT hr = channel_->Call(request, &reply);
        if (SUCCEEDED(hr)) hr = reply.hr;
        if (SUCCEEDED(hr)) ids[i] = DISPID(reply.number);
        else result = hr;
      }
      return result;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override {
    if (argErr) *argErr = 0;
    try {
      wire::Request request;
      request.op = wire::Op::Invoke;
      request.object = number_;
      request.id = uint32_t(id);
      request.flags = flags;
      UINT count = params ? params->cArgs : 0;
      if (count > wire::kMaxArguments) return DISP_E_BADPARAMCOUNT;
      for (UINT i = 0; i < count; ++i) {  // rgvarg holds the last argument first
        // Undoes that order: with three arguments, i = 0 reads rgvarg[2], so the request lists
        // them first to last.
        const VARIANT &raw = params->rgvarg[count - 1 - i];
        const VARIANT &v = (raw.vt == (VT_BYREF | VT_VARIANT) && raw.pvarVal) ? *raw.pvarVal : raw;
        wire::Value value;
        value.vt = v.vt;
        switch (v.vt) {
          case VT_EMPTY:
          case VT_NULL: break;
          case VT_ERROR: value.vt = VT_EMPTY; break;  // a left-out argument
          case VT_BOOL: value.i4 = v.boolVal ? -1 : 0; break;
          case VT_I4: value.i4 = v.lVal; break;
          case VT_I2: value.vt = VT_I4; value.i4 = v.iVal; break;
          case VT_INT: value.vt = VT_I4; value.i4 = v.intVal; break;
          case VT_UI4: value.u4 = v.ulVal; break;
          case VT_BSTR: value.text.assign(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0); break;
          case VT_DISPATCH: {
            // Only objects of the same connection can go back to it.
            auto *proxy = dynamic_cast<DispatchProxy *>(v.pdispVal);
            // A number means something only on the connection that gave it out, so a foreign
            // object or another channel's proxy is refused. A null pointer passes and crosses as
            // kNoObject.
            if (v.pdispVal && (!proxy || proxy->channel() != channel_.get())) {
              // Reported as the index in rgvarg, not in calling order: the first of three
              // arguments is number 2.
              if (argErr) *argErr = count - 1 - i;
              return DISP_E_TYPEMISMATCH;
            }
            value.u4 = proxy ? proxy->number() : wire::kNoObject;
            break;
          }
          default:
            if (argErr) *argErr = count - 1 - i;
            return DISP_E_TYPEMISMATCH;
        }
        request.args.push_back(std::move(value));
      }
      wire::Reply reply;
      HRESULT hr = channel_->Call(request, &reply);
      if (FAILED(hr)) return hr;
      // The strings are new and belong to the caller. The reply has no scode of the object's, so a
      // general E_FAIL stands in for it.
      if (reply.hr == DISP_E_EXCEPTION && excep) {
        *excep = EXCEPINFO{};
        excep->bstrSource = NewBstr(reply.source);
        excep->bstrDescription = NewBstr(reply.description);
        excep->scode = E_FAIL;
      }
      if (FAILED(reply.hr)) return reply.hr;
      VARIANT out;
      VariantInit(&out);
      const wire::Value &r = reply.result;
      switch (r.vt) {
        case VT_NULL: out.vt = VT_NULL; break;
        case VT_BOOL: out.vt = VT_BOOL; out.boolVal = r.i4 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_I4: out.vt = VT_I4; out.lVal = r.i4; break;
        case VT_UI4: out.vt = VT_UI4; out.ulVal = r.u4; break;
        case VT_BSTR: out.vt = VT_BSTR; out.bstrVal = NewBstr(r.text); break;
        case VT_DISPATCH:
          out.vt = VT_DISPATCH;
          // The server already holds a reference under this number. The new proxy takes charge of
          // it and gives it back when its own last reference goes.
          out.pdispVal = r.u4 == wire::kNoObject ? nullptr : NewDispatchProxy(channel_, r.u4);
          break;
        default: break;
      }
      // Without a place for the result it is cleared, which for an object destroys the new proxy
      // and so releases the number on the server.
      if (result) *result = out;
      else VariantClear(&out);
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    LPOLESTR names[1] = {name};
    return GetIDsOfNames(IID_NULL, names, 1, 0, id);
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *) override {
    return Invoke(id, IID_NULL, lcid, flags, params, result, excep, nullptr);
  }
  HRESULT DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR *) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID *) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown **) override { return E_NOTIMPL; }

 protected:
  // Runs while the ProxyBase part, and with it the channel, still exists. It waits for the
  // server's reply, so dropping the last reference can take as long as a call.
  ~DispatchProxy() override { ReleaseRemote(); }
};

IDispatch *NewDispatchProxy(const SharedChannel &channel, uint32_t number) {
  return static_cast<IDispatchEx *>(new DispatchProxy(channel, number));
}

// Stands for the class object, number 0 of its connection. Objects it creates share the channel,
// so they stay usable after the factory proxy is gone.
class FactoryProxy final : public Object<Answers<IClassFactory, IID_IClassFactory>>, ProxyBase {
 public:
  explicit FactoryProxy(SharedChannel channel) : ProxyBase(std::move(channel), 0) {}
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object lives in this process and cannot take part in one made in the server's.
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      wire::Request request;
      request.op = wire::Op::CreateInstance;
      wire::Reply reply;
      HRESULT hr = channel_->Call(request, &reply);
      if (FAILED(hr)) return hr;
      if (FAILED(reply.hr)) return reply.hr;
      IDispatch *object = NewDispatchProxy(channel_, reply.number);
      // The proxy answers for the interface asked. If it refuses, the Release below is the last
      // one and the object on the server is released with it.
      hr = object->QueryInterface(riid, ppv);
      object->Release();
      return hr;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT LockServer(BOOL lock) override {
    try {
      wire::Request request;
      request.op = wire::Op::LockServer;
      request.id = lock ? 1 : 0;
      wire::Reply reply;
      HRESULT hr = channel_->Call(request, &reply);
      return FAILED(hr) ? hr : reply.hr;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }

 protected:
  ~FactoryProxy() override { ReleaseRemote(); }
};

}  // namespace

// Serves a class registered by this same process directly, without a socket or proxy. True means
// that a registration was found, even when the object refused the interface; that answer is in
// *result.
bool GetOwnRegisteredClassObject(REFCLSID clsid, REFIID riid, void **ppv, HRESULT *result) {
  auto &registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  for (Registration *r : registry.list) {
    if (r->clsid != clsid) continue;
    *result = r->object->QueryInterface(riid, ppv);
    return true;
  }
  return false;
}

HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  std::string path = SocketPath(clsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return E_FAIL;
  sockaddr_un address = Address(path);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    // Nobody listens: no socket, or one of a server that ended. That one stays: only a
    // registering server replaces it, so that no activation can take away a name a server
    // has just made its own.
    close(fd);
    return REGDB_E_CLASSNOTREG;
  }
  // The server checks its clients in the same way. Here it is done before the first request is
  // sent.
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return E_ACCESSDENIED;
  }
  try {
    // From here the channel owns the descriptor and closes it with the last proxy.
    auto channel = std::make_shared<Channel>(fd);
    auto *factory = new FactoryProxy(channel);
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // Gives up the reference from creation. If the interface was refused, this destroys the proxy
    // and with it the connection.
    factory->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace qv::com

using namespace qv::com;

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD clsContext, DWORD flags, LPDWORD cookie) {
  if (!object || !cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!ThreadInitialized()) return CO_E_NOTINITIALIZED;
  if (!(clsContext & CLSCTX_LOCAL_SERVER)) return E_INVALIDARG;  // in-process registrations are not kept
  // REGCLS_SUSPENDED is masked out before the comparison, so it may be given or not; every other
  // combination is refused.
  if ((flags & ~DWORD(REGCLS_SUSPENDED)) != REGCLS_MULTIPLEUSE) return E_INVALIDARG;
  try {
    std::string path = SocketPath(clsid);
    if (path.empty()) return E_FAIL;
    auto &registry = TheRegistry();
    {
      // Looks at this process only. A server in another process is found below, through the
      // socket's name.
      std::lock_guard guard(registry.lock);
      for (Registration *r : registry.list)
        if (r->clsid == clsid) return CO_E_OBJISREG;
    }
    // The socket listens under a name of its own before it takes the class's name, so that
    // a client never finds the class's name bound to a socket that does not listen yet.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return E_FAIL;
    const std::string binding = BindingPath(path);
    sockaddr_un bound = Address(binding);
    unlink(binding.c_str());  // left by an earlier process of the same number
    if (bind(fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0) {
      close(fd);
      return E_FAIL;
    }
    auto giveUp = [&](HRESULT hr) {
      close(fd);
      unlink(binding.c_str());
      return hr;
    };
    // The mode is set before listen, so the socket takes no connection until access is limited to
    // the user.
    if (chmod(binding.c_str(), 0600) != 0 || listen(fd, 16) != 0) return giveUp(E_FAIL);
    // The name is taken when it is free; a socket there is a live server's of another
    // process, which keeps the class, or a dead one's, which is replaced.
    if (link(binding.c_str(), path.c_str()) == 0) {
      unlink(binding.c_str());
    } else {
      sockaddr_un address = Address(path);
      int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // A socket file outlives its process, so only a connection that succeeds shows a live
      // server.
      bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
      if (probe >= 0) close(probe);
      if (live) return giveUp(CO_E_OBJISREG);
      if (rename(binding.c_str(), path.c_str()) != 0) return giveUp(E_FAIL);
    }
    // Created on the calling thread, which makes that thread the one to run the calls.
    // HWND_MESSAGE gives a window that only receives messages and is not shown.
    HWND window = ServerWindowClass()
                      ? CreateWindowExW(0, u"QvLocalServerCalls", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                        nullptr)
                      : nullptr;
    if (!window) {
      close(fd);
      unlink(path.c_str());
      return E_FAIL;
    }
    auto *r = new Registration;
    r->clsid = clsid;
    r->object = object;
    object->AddRef();
    r->window = window;
    r->thread = GetCurrentThreadId();
    r->listener = fd;
    r->path = path;
    {
      std::lock_guard guard(registry.lock);
      r->cookie = registry.nextCookie++;
      registry.list.push_back(r);
    }
    // Started last, since Accept reads the fields set above. Clients that connected in the
    // meantime wait in the listen queue.
    r->acceptor = std::thread(Accept, r);
    *cookie = r->cookie;
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Takes a class out of service in a fixed order: list entry, window, name, acceptor, connections,
// and at last the object and the Registration.
HRESULT CoRevokeClassObject(DWORD cookie) {
  Registration *r = nullptr;
  {
    auto &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (auto it = registry.list.begin(); it != registry.list.end(); ++it) {
      if ((*it)->cookie != cookie) continue;
      r = *it;
      // Removed under the lock, so just one caller gets to take the registration down; a second
      // one with the same cookie gets OLE_E_NOCONNECTION.
      registry.list.erase(it);
      break;
    }
  }
  if (!r) return OLE_E_NOCONNECTION;
  try {
    // No call runs after this: the window goes first (posted calls for it are dropped).
    if (GetCurrentThreadId() == r->thread) DestroyWindow(r->window);
    else SendMessageW(r->window, kRevokeMessage, 0, 0);
    unlink(r->path.c_str());
    // Wakes the acceptor out of accept4, which then fails and ends the thread. The descriptor is
    // closed only after the join, so its number cannot pass to another file while Accept still
    // uses it.
    shutdown(r->listener, SHUT_RDWR);
    r->acceptor.join();
    close(r->listener);
    std::vector<std::unique_ptr<Connection>> connections;
    {
      std::lock_guard guard(r->lock);
      // Wakes the connection threads whose posted calls were dropped with the window. The
      // connections are moved out so that the joins below run without this lock, which those
      // threads need to finish. With the acceptor gone, none are added.
      r->revoked = true;
      r->changed.notify_all();
      connections.swap(r->connections);
    }
    for (auto &c : connections) {
      // Breaks off a recv that waits for the next request; without it the join would last until
      // the client hangs up.
      shutdown(c->fd, SHUT_RDWR);
      c->thread.join();
      close(c->fd);
      // The threads' own closing calls no longer ran, so the clients' references are released
      // here, before the registration's own.
      ReleaseAll(*c);
    }
    r->object->Release();
    delete r;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
