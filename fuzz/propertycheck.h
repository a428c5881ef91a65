#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property is a finding: name it, then abort so that libFuzzer keeps the input.
inline void check(bool condition, const char *file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (condition)
        return;
    std::fprintf(stderr, "property broken at %s:%d\n", file, line);
    std::abort();
}
