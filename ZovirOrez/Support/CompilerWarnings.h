// Silencing a compiler's false positives, one statement at a time.
#pragma once

/// GCC 12 at -O3 (the Release build) warns that `"text" + std::string(...)` may make `memcpy` copy
/// overlapping bytes (-Wrestrict). It is GCC 12's false positive inside the standard library's string
/// concatenation, not a fault of ours, and under -Werror it fails the Release build. Bracket the one
/// statement it names with these (the warning points into <string>; its "inlined from" lines name the
/// statement):
///
///     VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
///     const std::string needle = "/" + std::string(name);
///     VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END
///
/// Other compilers keep the warning.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN                                                            \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
#define VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END
#endif
