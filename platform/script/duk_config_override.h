/* Settings this system adds to Debian's Duktape configuration: interrupt checks for time limits. */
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
