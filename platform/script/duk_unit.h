/* Helpers over Duktape's internals that the JScript module needs (time limits, call sites, compile positions). */
#pragma once
#include "duktape.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Heap user data: read by the interrupt check of the interpreter and by the heap's allocator. */
typedef struct qvduk_limits {
	duk_int64_t deadline_ms;  /* monotonic milliseconds; 0: no limit */
	duk_int32_t interrupt;    /* nonzero: stop the running script */
	duk_int32_t heap_passed;  /* nonzero: an allocation was refused at heap_ceiling; stop the script */
	duk_size_t heap_used;     /* bytes the heap's blocks hold now (the allocator's count) */
	duk_size_t heap_ceiling;  /* heap_used may not grow past it; 0: no limit */
} qvduk_limits;

duk_int64_t qvduk_now_ms(void);
duk_bool_t qvduk_caller_reads_for_call(duk_context *ctx);
duk_bool_t qvduk_compile_position(duk_context *ctx, duk_size_t *offset, duk_int_t *line);
void qvduk_set_global_fallback(duk_context *ctx, duk_idx_t idx);

#if defined(__cplusplus)
}
#endif
