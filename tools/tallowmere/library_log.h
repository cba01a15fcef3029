// The lines the store libraries (liblistprov, libsmtpprov) hand to this
// program's logging callback, registered with their SetLoggingFunction
// export. A command looks at them to tell a database failure from "nothing
// found", and a duplicate key the library tolerated (it returns success)
// from a row written. Levels: 8 a connection is being opened, 9 any other
// diagnostic, 10 a tolerated database error. One log per process;
// thread-safe (the libraries may log from any thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/tallowmere/library.h"

namespace tallowmere::host {

class LibraryLog {
 public:
  enum class Kind {
    kInformation,  // connection opened or closed, statement text, "getting error details"
    kTolerated,    // level 10: a duplicate key, the statement changed nothing
    kRefused,      // the library refused an operation before reaching the database
    kFailure,      // any other level-9 line: the database or the connection failed
  };
  struct Line {
    std::string library;  // "listprov", "smtpprov"
    int32_t level = 0;
    std::string text;     // without the final line feed
    Kind kind = Kind::kInformation;
  };

  static LibraryLog& Instance();

  // Registers the callback with a library that exports SetLoggingFunction
  // (nothing for one that does not, such as libstatslog). `name` labels its
  // lines.
  void Attach(const Library& library, const std::string& name);
  // true: every line is also printed on standard error as it arrives.
  void SetEcho(bool echo);

  // Position for the *Since queries: the number of lines so far.
  size_t Mark() const;
  bool HasSince(size_t mark, Kind kind) const;
  std::vector<Line> LinesSince(size_t mark, Kind kind) const;

  // How a line of the libraries is to be read.
  static Kind Classify(int32_t level, const std::string& text);

 private:
  static int32_t Callback(int32_t library, int32_t, int32_t, int32_t level, const char* text);
  void Add(int32_t library, int32_t level, const char* text);

  mutable std::mutex mutex_;
  std::vector<std::string> names_;  // index = the callback's first context value
  std::vector<Line> lines_;
  bool echo_ = false;
};

}  // namespace tallowmere::host
