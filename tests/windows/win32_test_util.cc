/*
 * Provides test helpers built directly on Win32 calls. ScratchDirectory makes a uniquely named
 * directory under the temporary path, and RemoveTree deletes it recursively at destruction. Free
 * functions write, read, wait for and count files. ChildProcess starts this executable again with
 * its job in TALLOWMERE_TEST_CHILD; on Kill or destruction it terminates the child and waits until
 * it has exited.
 */
#include "tests/windows/win32_test_util.h"

#include <atomic>

namespace tallowmere::testing {

namespace {

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::DeleteFileA(child.c_str());
      }
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(path.c_str());
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  static std::atomic<int> counter{0};
  char base[MAX_PATH + 1];
  // GetTempPathA returns the path with a trailing backslash, so the name is appended directly,
  // e.g. ...\tallowmere-test-1234-0.
  const DWORD length = ::GetTempPathA(sizeof base, base);
  path_ = std::string(base, length) + "tallowmere-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(counter++);
  ::CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(path_); }

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                  written == contents.size();
  ::CloseHandle(file);
  return ok;
}

std::string ReadWholeFile(const std::string& path) {
  // Sharing read, write and delete lets the file be read while another handle has it open.
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened reads as empty text, the same as an empty file.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  ::CloseHandle(file);
  return text;
}

bool WaitForFile(const std::string& path, DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  while (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(10);
  }
  return true;
}

int CountFiles(const std::string& pattern) {
  WIN32_FIND_DATAA entry;
  HANDLE search = ::FindFirstFileA(pattern.c_str(), &entry);
  // No match is reported as 0.
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    ++count;
  } while (::FindNextFileA(search, &entry));
  ::FindClose(search);
  return count;
}

ChildProcess::ChildProcess(const std::string& job) {
  char self[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\"";
  ::SetEnvironmentVariableA("TALLOWMERE_TEST_CHILD", job.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
  ::SetEnvironmentVariableA("TALLOWMERE_TEST_CHILD", nullptr);
}

ChildProcess::~ChildProcess() {
  if (process_.hProcess != nullptr) {
    Kill();
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
  }
}

DWORD ChildProcess::Wait(DWORD milliseconds) {
  if (process_.hProcess == nullptr || ::WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) {
    // This is also returned when the process was never started.
    return 0xFFFFFFFFu;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

void ChildProcess::Kill() {
  if (process_.hProcess == nullptr) return;
  ::TerminateProcess(process_.hProcess, 99);
  ::WaitForSingleObject(process_.hProcess, INFINITE);
}

}  // namespace tallowmere::testing
