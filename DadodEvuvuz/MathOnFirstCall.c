/* The five maths functions the shipped bridge links, defined here so that it does not load libm at every
 * start (a shared library more costs every agent's tool call about a sixth of starting `/bin/true`).
 *
 * ICU's portability file, which the bridge links for ICU's overflow-checked addition, also holds the number
 * formatter's helpers, and those call pow, log, fmod and modf: the bridge never calls those helpers, so the
 * four functions here load libm and take its own function at their first call, the same result at a cost
 * paid only by a call that never comes. `round` is called (the usage cache's percentages), so it is computed
 * here, exactly.
 *
 * Linked into the Release bridge program only: a test or the application linking these would take them
 * in place of libm's own for every library in the process. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>

/* Sets `*slot` to libm's function `name` (the form POSIX gives for keeping what dlsym returns as a function).
 */
static void takeMathFunction(void** slot, const char* name) {
    static void* library;
    if (!library)
        library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    *slot = library ? dlsym(library, name) : NULL;
    if (!*slot)
        abort();
}

double pow(double x, double y) {
    static double (*function)(double, double);
    if (!function)
        takeMathFunction((void**)&function, "pow");
    return function(x, y);
}

double log(double x) {
    static double (*function)(double);
    if (!function)
        takeMathFunction((void**)&function, "log");
    return function(x);
}

double fmod(double x, double y) {
    static double (*function)(double, double);
    if (!function)
        takeMathFunction((void**)&function, "fmod");
    return function(x, y);
}

double modf(double x, double* integral) {
    static double (*function)(double, double*);
    if (!function)
        takeMathFunction((void**)&function, "modf");
    return function(x, integral);
}

/* Halves away from zero, as the C library's. From 2^52 up every double is whole (and infinities and NaN come
 * back as they are); below it the truncation to 64 bits is exact, and so is the difference. */
double round(double x) {
    if (!(__builtin_fabs(x) < 4503599627370496.0))
        return x;
    double whole = (double)(int64_t)x;
    if (__builtin_fabs(x - whole) >= 0.5)
        whole += __builtin_copysign(1.0, x);
    return __builtin_copysign(whole, x);
}
