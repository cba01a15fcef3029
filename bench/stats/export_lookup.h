// The statistics benchmarks' lookup of one export of a library opened with
// dlopen; a missing export ends the program.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

template <typename F>
F Lookup(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F>(symbol);
}
