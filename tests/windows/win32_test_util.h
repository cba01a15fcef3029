// Small Win32 helpers for the Windows tests: a scratch directory, whole-file
// writes, child processes of the test executable itself (see
// TALLOWMERE_TEST_CHILD in the tests), counting files. Not thread-safe.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>

namespace tallowmere::testing {

// A new directory under the system's temporary directory, removed with its
// contents at destruction (read-only files included).
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool WriteWholeFile(const std::string& path, const std::string& contents);
std::string ReadWholeFile(const std::string& path);
// True once the file exists, false after `milliseconds`.
bool WaitForFile(const std::string& path, DWORD milliseconds);
// Entries matching a FindFirstFileA pattern.
int CountFiles(const std::string& pattern);

// This test executable started again with TALLOWMERE_TEST_CHILD=`job`.
class ChildProcess {
 public:
  explicit ChildProcess(const std::string& job);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Its exit code, or 0xFFFFFFFF when it has not ended within `milliseconds`.
  DWORD Wait(DWORD milliseconds);
  // TerminateProcess, and waits until it is gone.
  void Kill();

 private:
  PROCESS_INFORMATION process_ = {};
};

}  // namespace tallowmere::testing
