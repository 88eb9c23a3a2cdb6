// Duktape compiled (as C++, so that errors unwind C++ frames) into the JScript module, with helpers over its internals.
#include "duktape.c"
#include "duk_unit.h"

#include <time.h>

static duk_int64_t qvduk__now_ms(void) {
	struct timespec ts;
	/* The coarse clock (a few milliseconds) is plenty for limits of a second and costs less. */
	clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
	return (duk_int64_t) ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

duk_bool_t qvduk_exec_timeout(void *udata) {
	qvduk_limits *limits = static_cast<qvduk_limits *>(udata);
	duk_int64_t deadline;
	if (limits == NULL) return 0;
	if (__atomic_load_n(&limits->interrupt, __ATOMIC_RELAXED)) return 1;
	if (limits->heap_passed) return 1;
	deadline = __atomic_load_n(&limits->deadline_ms, __ATOMIC_RELAXED);
	return deadline != 0 && qvduk__now_ms() >= deadline;
}

duk_int64_t qvduk_now_ms(void) { return qvduk__now_ms(); }

/* The instruction running in the caller of the current native function reads a value
 * in order to call it: GETPROPC for "o.m(...)", CSVAR for "m(...)" (a name found in a
 * with-object or the global object). */
duk_bool_t qvduk_caller_reads_for_call(duk_context *ctx) {
	duk_hthread *thr = (duk_hthread *) ctx;
	duk_activation *act = thr->callstack_curr;
	duk_instr_t ins;
	duk_small_uint_t op;
	if (act == NULL || act->parent == NULL) return 0;
	act = act->parent;
	if (act->func == NULL || !DUK_HOBJECT_IS_COMPFUNC(act->func) || act->curr_pc == NULL) return 0;
	ins = act->curr_pc[-1];
	op = (duk_small_uint_t) DUK_DEC_OP(ins);
	return (op >= DUK_OP_GETPROPC_RR && op <= DUK_OP_GETPROPC_CC) || (op >= DUK_OP_CSVAR_RR && op <= DUK_OP_CSVAR_CC);
}

/* While a text is being compiled, the position of the token the compiler stands on. */
duk_bool_t qvduk_compile_position(duk_context *ctx, duk_size_t *offset, duk_int_t *line) {
	duk_hthread *thr = (duk_hthread *) ctx;
	if (thr->compile_ctx == NULL) return 0;
	*offset = thr->compile_ctx->curr_token.start_offset;
	*line = (duk_int_t) thr->compile_ctx->curr_token.start_line;
	return 1;
}

/* Makes the object at idx an outer scope of the global scope: names the global object does
 * not have are looked up there (and assigned there when it has them). */
void qvduk_set_global_fallback(duk_context *ctx, duk_idx_t idx) {
	duk_hthread *thr = (duk_hthread *) ctx;
	duk_hobject *target = duk_require_hobject(thr, idx);
	duk_hobject *global_env = thr->builtins[DUK_BIDX_GLOBAL_ENV];
	duk_hobject *env = (duk_hobject *) duk_hobjenv_alloc(thr, DUK_HOBJECT_FLAG_EXTENSIBLE | DUK_HOBJECT_CLASS_AS_FLAGS(DUK_HOBJECT_CLASS_OBJENV));
	duk_push_hobject(thr, env);
	((duk_hobjenv *) env)->target = target;
	DUK_HOBJECT_INCREF(thr, target);
	DUK_HOBJECT_SET_PROTOTYPE_UPDREF(thr, global_env, env);
	duk_pop(thr);
}
