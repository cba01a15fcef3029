/*
 * Collects every line the loaded libraries send through one static callback into a single
 * process-wide log. Attach gives each library an index into the name list, and the library passes
 * that index back as the callback's first value. Add strips line ends, labels the line with the
 * library's name, echoes it when asked, classifies it and appends it under the mutex. A command
 * takes Mark before a call and then asks LinesSince or HasSince for lines of one kind added after
 * that point.
 */
#include "tools/tallowmere/library_log.h"

#include <cstring>
#include <iostream>

#include "provider/no_destructor.h"
#include "tallowmere/logging_callback.h"

namespace tallowmere::host {

LibraryLog& LibraryLog::Instance() {
  // Never destroyed: the libraries log from their own destructors (closing
  // the shared connection) while the process exits.
  static provider::NoDestructor<LibraryLog> log;
  return log.get();
}

void LibraryLog::Attach(const Library& library, const std::string& name) {
  using SetLogging = int32_t (*)(int32_t, TallowmereLoggingCallback, int32_t, int32_t);
  // A null pointer means the library does not export the function, so it gets no index and its
  // name is not recorded.
  const auto setLogging = library.OptionalFunction<SetLogging>("SetLoggingFunction");
  if (setLogging == nullptr) return;
  int32_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is taken under the lock before the push, so it always equals the name's position:
    // the first library attached gets 0, the second 1.
    index = static_cast<int32_t>(names_.size());
    names_.push_back(name);
  }
  // Called after the lock is released, because Add takes the same non-recursive mutex if the
  // library logs while registering.
  setLogging(index, &LibraryLog::Callback, 0, 0);
}

void LibraryLog::SetEcho(bool echo) {
  std::lock_guard<std::mutex> lock(mutex_);
  echo_ = echo;
}

size_t LibraryLog::Mark() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

bool LibraryLog::HasSince(size_t mark, Kind kind) const { return !LinesSince(mark, kind).empty(); }

std::vector<LibraryLog::Line> LibraryLog::LinesSince(size_t mark, Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Line> found;
  // A mark at or past the current count finds nothing and returns an empty list.
  for (size_t i = mark; i < lines_.size(); ++i) {
    if (lines_[i].kind == kind) found.push_back(lines_[i]);
  }
  return found;
}

LibraryLog::Kind LibraryLog::Classify(int32_t level, const std::string& text) {
  if (level == 10) return Kind::kTolerated;
  if (level != 9) return Kind::kInformation;
  // The level-9 lines that report progress, not trouble.
  for (const char* information : {"TW-IXXXX: Closed DB Connection", "TW-IXXXX: Executing Query:",
                                  "TW-IXXXX: Getting error details."}) {
    // rfind with position 0 only matches at the start, so this is a prefix test.
    if (text.rfind(information, 0) == 0) return Kind::kInformation;
  }
  // A criterion too long to be written as a condition: refused before any
  // statement ran.
  if (text.find("operation refused") != std::string::npos) return Kind::kRefused;
  return Kind::kFailure;
}

int32_t LibraryLog::Callback(int32_t library, int32_t, int32_t, int32_t level, const char* text) {
  Instance().Add(library, level, text);
  return 0;
}

void LibraryLog::Add(int32_t library, int32_t level, const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string name =
      library >= 0 && static_cast<size_t>(library) < names_.size() ? names_[static_cast<size_t>(library)] : "?";
  if (echo_) std::cerr << "lib" << name << " [" << level << "] " << line << '\n';
  lines_.push_back({name, level, line, Classify(level, line)});
}

}  // namespace tallowmere::host
