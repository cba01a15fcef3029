// Large statistics files through build/lib/libstatslog.so, loaded with dlopen
// as a host loads it:
//   reads    the first GetStatsString of a values file of GROUPS keys (it
//            parses the file), then READS (10,000) single-key reads of it:
//            with the parse cached these cost one lookup each
//   process  one day of GROUPS groups: the bare ProcessDelimitedLogFile call
//            beside the whole `tallowmere stats process` command, which makes
//            the same call and then reads the day back and prints it
// Each process figure is the median of RUNS runs, the two taken in turn, each
// on a fresh mail root. CPU time is the figure to compare on a shared machine.
// Usage: large_file_bench LIBRARY TALLOWMERE WORKDIR [GROUPS] [RUNS] [READS]
// Prints Markdown tables.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats/export_lookup.h"
#include "tallowmere/statslog.h"

namespace fs = std::filesystem;

namespace {

struct Cost {
  double wall = 0;
  double cpu = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double CpuOf(const rusage& usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuOf(usage);
}

// Resident memory of this process, in MiB.
double ResidentMiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

template <typename Call>
Cost Measure(Call call) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpu();
  call();
  return Cost{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ProcessCpu() - cpu};
}

std::string User(long i) { return "user" + std::to_string(i) + "@example.com"; }

Cost Median(std::vector<Cost> costs) {
  auto middle = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> wall, cpu;
  for (const Cost& c : costs) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  return Cost{middle(wall), middle(cpu)};
}

// Runs `argv` with its output discarded; its own CPU time from wait4.
Cost RunCommand(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return Cost{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuOf(usage)};
}

void Row(const char* what, const std::string& size, const Cost& cost, const std::string& note) {
  std::printf("| %-44s | %-14s | %9.3f | %9.3f | %-34s |\n", what, size.c_str(), cost.wall, cost.cpu, note.c_str());
  std::fflush(stdout);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LIBRARY TALLOWMERE WORKDIR [GROUPS] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string tallowmere = argv[2];
  const fs::path work = fs::absolute(argv[3]);
  const long groups = argc > 4 ? std::atol(argv[4]) : 300000;
  const int runs = argc > 5 ? std::atoi(argv[5]) : 3;
  const long reads = argc > 6 ? std::atol(argv[6]) : 10000;
  const fs::path mailRoot = work / "mailroot";
  fs::remove_all(work);
  fs::create_directories(work / "logs");
  std::ofstream(work / "registry.reg") << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n"
                                       << "\"Mail Root\"=\"" << mailRoot.string() << "\"\r\n";
  setenv("TALLOWMERE_REGISTRY", (work / "registry.reg").c_str(), 1);

  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto get = Lookup<decltype(&::GetStatsString)>(library, "GetStatsString");
  const auto process = Lookup<decltype(&::ProcessDelimitedLogFile)>(library, "ProcessDelimitedLogFile");

  std::printf("| %-44s | %-14s | %9s | %9s | %-34s |\n", "measurement", "size", "wall s", "CPU s", "");
  std::printf("|----------------------------------------------|----------------|-----------|-----------|"
              "------------------------------------|\n");

  // Reads: a values file as a day of `groups` groups leaves it.
  {
    const fs::path server = mailRoot / "System/STATSROOT/Servers/MX1";
    fs::create_directories(server);
    {
      std::ofstream out(server / "D2013M11D27.INI", std::ios::binary);
      out << "[SMTP]\r\n";
      for (long i = 0; i < groups; ++i) out << User(i) << "=18.000000,281780.000000,3.000000,0.000000\r\n";
    }
    // A file read within 50 ms of its last change is checked against its
    // bytes on every read until it has settled; a day's file is older.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char value[128];
    auto read = [&](long i) {
      if (get("MX1", 0, "", "SMTP", "D2013M11D27", User(i).c_str(), value, sizeof value) != 1) std::exit(3);
    };
    const double before = ResidentMiB();
    const Cost first = Measure([&] { read(0); });
    const double held = ResidentMiB() - before;
    const Cost more = Measure([&] {
      for (long n = 1; n <= reads; ++n) read(n * (groups / reads) % groups);
    });
    const std::string size = std::to_string(groups) + " keys";
    Row("first GetStatsString (parses the file)", size, first, Format("memory held: %.0f MiB", held));
    Row((std::to_string(reads) + " more single-key GetStatsString").c_str(), size, more,
        Format("%.2f microseconds CPU per read", more.cpu * 1e6 / static_cast<double>(reads)));
    Row("  all the reads, as (one parse + N reads)", size, Cost{first.wall + more.wall, first.cpu + more.cpu},
        Format("= %.2f x the one parse (CPU)", (first.cpu + more.cpu) / first.cpu));
    fs::remove_all(mailRoot);
  }

  // Process: a day log with `groups` users, two records each.
  {
    {
      std::ofstream log(work / "logs/ex131127.log", std::ios::binary);
      log << "#Software: large_file_bench\r\n#Version: 1.0\r\n#Fields: date time cs-username sc-bytes\r\n";
      for (int round = 0; round < 2; ++round) {
        for (long i = 0; i < groups; ++i) log << "2013-11-27 00:00:00 " << User(i) << ' ' << (i % 977) << "\r\n";
      }
    }
    const std::string definition =
        "<REPORT><FILENAME>" + (work / "logs/ex131127.log").string() +
        "</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD><LOGSCHEMA>SMTP</LOGSCHEMA>"
        "<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD></REPORT>";
    std::ofstream(work / "day.xml") << definition;

    // The library prints a line per group on standard output.
    const int savedOut = dup(STDOUT_FILENO);
    std::vector<Cost> bare, command;
    for (int run = 0; run < runs; ++run) {
      fs::remove_all(mailRoot);
      fs::create_directories(mailRoot);
      std::fflush(stdout);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      char result[1024] = "";
      const int32_t resultSize = sizeof result;
      bare.push_back(Measure([&] { process(definition.c_str(), 0, result, &resultSize); }));
      std::fflush(stdout);
      dup2(savedOut, STDOUT_FILENO);
      close(null);
      if (result[0] != '\0') {
        std::fprintf(stderr, "ProcessDelimitedLogFile: %s\n", result);
        return 4;
      }
      fs::remove_all(mailRoot);
      fs::create_directories(mailRoot);
      command.push_back(RunCommand({tallowmere, "--library-dir", fs::path(argv[1]).parent_path().string(), "stats",
                                    "process", "--no-progress", (work / "day.xml").string()}));
    }
    close(savedOut);
    const std::string size = std::to_string(groups) + " groups";
    const Cost b = Median(bare), c = Median(command);
    Row("ProcessDelimitedLogFile (bare library call)", size, b, "median of " + std::to_string(runs));
    Row("tallowmere stats process (whole command)", size, c, Format("= %.2f x the library call (CPU)", c.cpu / b.cpu));
  }
  fs::remove_all(work);
  return 0;
}
