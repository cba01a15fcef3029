// Times one ProcessDelimitedLogFile call of libstatslog.so, loaded with
// dlopen as a host loads it.
//   bench_process_log LIBRARY DEFINITION-FILE LOGDIR REPORT-FILE MAILROOT
// "@LOGDIR@" and "@REPORT@" in the definition are replaced by the arguments.
// The registry file pointing "Mail Root" at MAILROOT is written beside it.
// Prints "seconds records" on stdout; the library's own lines go to /dev/null.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/logproc/bench_setup.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s LIBRARY DEFINITION-FILE LOGDIR REPORT-FILE MAILROOT\n", argv[0]);
    return 2;
  }
  tallowmere::bench::UseMailRoot(argv[5]);
  const std::string text = tallowmere::bench::ReadDefinition(argv[2], argv[3], argv[4]);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  using Process = int32_t (*)(const char*, int32_t, char*, const int32_t*);
  auto process = reinterpret_cast<Process>(dlsym(library, "ProcessDelimitedLogFile"));
  if (process == nullptr) {
    std::fprintf(stderr, "ProcessDelimitedLogFile not exported\n");
    return 1;
  }
  std::fflush(stdout);
  const int saved = dup(1);
  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  char result[1024];
  const int32_t size = sizeof result;
  const auto start = std::chrono::steady_clock::now();
  process(text.c_str(), 0, result, &size);
  const auto stop = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, 1);
  if (result[0] != '\0') std::fprintf(stderr, "result text: %s\n", result);
  std::printf("%.6f\n", std::chrono::duration<double>(stop - start).count());
  return 0;
}
