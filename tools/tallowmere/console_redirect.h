// WithConsoleOnStderr (declared in host_context.h) and WithConsoleDiscarded:
// the library's standard output goes to standard error, or nowhere, for the
// duration of one call, so that its console lines never mix with the
// program's result on standard output.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace tallowmere::host {

class ConsoleRedirect {
 public:
  // Standard output goes to `target` (null: /dev/null).
  explicit ConsoleRedirect(std::FILE* target) {
    std::fflush(stdout);
    sink_ = target != nullptr ? nullptr : std::fopen("/dev/null", "w");
    std::FILE* to = target != nullptr ? target : sink_;
    saved_ = to != nullptr ? dup(STDOUT_FILENO) : -1;
    if (saved_ >= 0) dup2(fileno(to), STDOUT_FILENO);
  }
  ~ConsoleRedirect() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    if (sink_ != nullptr) std::fclose(sink_);
  }
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

 private:
  int saved_ = -1;
  std::FILE* sink_ = nullptr;
};

template <typename Call>
auto WithConsoleOnStderr(Call call) -> decltype(call()) {
  ConsoleRedirect redirect(stderr);
  return call();
}

template <typename Call>
auto WithConsoleDiscarded(Call call) -> decltype(call()) {
  ConsoleRedirect redirect(nullptr);
  return call();
}

}  // namespace tallowmere::host
