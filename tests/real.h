// kernel32's own functions, for the stand-ins of the Windows tests that pass
// on every call that is not theirs.
#pragma once

#include <windows.h>

// kernel32's own `name`, of type F.
template <typename F>
F real(const char* name) {
    // Through void*, as GetProcAddress's result is meant to be cast.
    void* f = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
    return reinterpret_cast<F>(f);
}

// kernel32's own function of that name, with its own type: REAL(ReadFile).
#define REAL(function) real<decltype(&(function))>(#function)
