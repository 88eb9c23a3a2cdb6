/* Settings this system adds to Debian's Duktape configuration: interrupt checks for time limits,
 * the library's functions kept inside the module that compiles it in. */
#undef DUK_EXTERNAL_DECL
#undef DUK_EXTERNAL
#define DUK_EXTERNAL_DECL __attribute__((visibility("hidden"))) extern
#define DUK_EXTERNAL __attribute__((visibility("hidden")))
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) qvduk_exec_timeout(udata)
#if defined(__cplusplus)
extern "C" {
#endif
duk_bool_t qvduk_exec_timeout(void *udata);
#if defined(__cplusplus)
}
#endif
/* Errors unwind as C++ exceptions, so that native functions written in C++ keep RAII. */
#define DUK_USE_CPP_EXCEPTIONS
