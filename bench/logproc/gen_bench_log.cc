// Writes the deterministic logs of the log processing benchmark, one shape
// at a time. The same arguments always give the same bytes.
//   bench_gen_log SHAPE OUTPUT LINES [GROUPS] [SEED]
// Shapes:
//   smtp    an SMTP service's W3C extended log: directives, a 16-column
//           "#Fields:" header, CR LF line ends, one line per SMTP command of a
//           session, users drawn with a skewed (Zipf-like) distribution
//           (GROUPS users, default 4000)
//   groups  the smtp shape with GROUPS users (default 200000) taken in a
//           scattered order, each line its own session, so every user
//           appears once before any appears twice
//   web     a web server's W3C extended log: 22 columns with the host in the
//           middle and the byte counts and times last, user agents written
//           with "+" for blanks, GROUPS hosts (default 40)
//   tab     a tab-separated filter report: a plain header line, records that
//           start with the date, GROUPS rules (default 60)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// xorshift64*: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
  }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  uint64_t Below(uint64_t n) { return Next() % n; }
};

// Picks index i of n with weight 1 / (i + 1)^1.1: a few names carry most lines.
class Zipf {
 public:
  explicit Zipf(size_t n) : cumulative_(n) {
    for (size_t i = 0; i < n; ++i) {
      sum_ += 1.0 / std::pow(static_cast<double>(i + 1), 1.1);
      cumulative_[i] = sum_;
    }
  }
  size_t Pick(Random& random) const {
    const double pick = random.Unit() * sum_;
    size_t lo = 0, hi = cumulative_.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (cumulative_[mid] < pick) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

 private:
  std::vector<double> cumulative_;
  double sum_ = 0;
};

const char* const kSmtpFields =
    "#Fields: date time c-ip cs-username s-sitename s-computername s-ip s-port cs-method cs-uri-stem "
    "cs-uri-query sc-status sc-win32-status sc-bytes cs-bytes time-taken\r\n";

std::string UserName(uint64_t i, size_t domain) {
  static const char* const domains[] = {"example.com", "example.org", "mail.example.net", "corp.example"};
  return "user" + std::to_string(i) + "@" + domains[domain % 4];
}

void WriteSmtpHeader(std::FILE* out) {
  std::fprintf(out, "#Software: Tallowmere SMTP Service 7.0\r\n#Version: 1.0\r\n#Date: 2013-11-27 00:00:00\r\n%s",
               kSmtpFields);
}

// One line of an SMTP session: `command` is one of EHLO, MAIL, RCPT, DATA, QUIT.
void WriteSmtpLine(std::FILE* out, Random& random, const std::string& user, const std::string& command, unsigned ip,
                   bool rejected, bool spam, long seconds) {
  int status = 250;
  std::string query = "-";
  if (command == "MAIL") query = "+FROM:<" + user + ">+SIZE=" + std::to_string(random.Below(90000) + 500);
  if (command == "RCPT") {
    query = "+TO:<rcpt" + std::to_string(random.Below(5000)) + "@example.net>";
    if (rejected) status = 550;
  }
  if (command == "DATA") {
    query = spam ? "+<X-Spam-Flag:YES>+queued" : "+queued";
    status = rejected ? 554 : 250;
  }
  if (command == "QUIT") status = 240;
  std::fprintf(out,
               "2013-11-27 %02ld:%02ld:%02ld %u.%u.%u.%u %s SMTPSVC1 MX1 192.0.2.25 25 %s - %s %d 0 %lu %lu %lu\r\n",
               seconds / 3600, seconds / 60 % 60, seconds % 60, ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
               ip & 255, user.c_str(), command.c_str(), query.c_str(), status,
               static_cast<unsigned long>(random.Below(400) + 20),
               static_cast<unsigned long>(command == "DATA" ? random.Below(200000) + 300 : random.Below(80) + 10),
               static_cast<unsigned long>(random.Below(3000)));
}

void WriteSmtp(std::FILE* out, Random& random, long lines, size_t users) {
  const Zipf zipf(users);
  std::vector<std::string> names;
  for (size_t i = 0; i < users; ++i) names.push_back(UserName((i * 7919) % 100000, i));
  WriteSmtpHeader(out);
  static const char* const commands[] = {"EHLO", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"};
  long written = 0;
  int session = 0;
  while (written < lines) {
    const std::string& user = names[zipf.Pick(random)];
    const unsigned ip = static_cast<unsigned>(random.Next());
    const bool rejected = random.Below(20) == 0;
    const bool spam = random.Below(12) == 0;
    const long seconds = written * 86400L / lines;
    for (const char* command : commands) {
      if (written >= lines) break;
      WriteSmtpLine(out, random, user, command, ip, rejected, spam, seconds);
      ++written;
    }
    // The service starts a new log section now and then.
    if (++session % 20000 == 0) std::fprintf(out, "#Date: 2013-11-27 %02ld:00:00\r\n%s", seconds / 3600, kSmtpFields);
  }
}

void WriteGroups(std::FILE* out, Random& random, long lines, size_t users) {
  WriteSmtpHeader(out);
  // A multiplier coprime to `users` visits every user once per round.
  uint64_t multiplier = 2654435761u % users;
  while (users > 1 && std::gcd(multiplier, static_cast<uint64_t>(users)) != 1) ++multiplier;
  for (long n = 0; n < lines; ++n) {
    const uint64_t user = (static_cast<uint64_t>(n) % users) * multiplier % users;
    static const char* const commands[] = {"EHLO", "MAIL", "RCPT", "DATA", "QUIT"};
    const char* command = commands[random.Below(5)];
    const unsigned ip = static_cast<unsigned>(random.Next());
    const bool rejected = random.Below(20) == 0;
    WriteSmtpLine(out, random, UserName(user, user), command, ip, rejected, random.Below(12) == 0, n * 86400L / lines);
  }
}

void WriteWeb(std::FILE* out, Random& random, long lines, size_t hosts) {
  static const char* const fields =
      "#Fields: date time s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username "
      "cs-host c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) sc-status sc-substatus sc-win32-status "
      "sc-bytes cs-bytes time-taken\r\n";
  static const char* const agents[] = {
      "Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64)+AppleWebKit/537.36+(KHTML,+like+Gecko)+Chrome/120.0.0.0+"
      "Safari/537.36",
      "Mozilla/5.0+(Macintosh;+Intel+Mac+OS+X+10_15_7)+AppleWebKit/605.1.15+(KHTML,+like+Gecko)+Version/17.1+"
      "Safari/605.1.15",
      "Mozilla/5.0+(compatible;+Googlebot/2.1;++http://www.google.com/bot.html)",
      "Mozilla/5.0+(X11;+Linux+x86_64;+rv:121.0)+Gecko/20100101+Firefox/121.0",
      "curl/8.4.0",
  };
  static const char* const stems[] = {"/", "/index.html", "/css/site.css", "/js/app.js", "/img/logo.png",
                                      "/img/photo1234.jpg", "/api/v2/items", "/search", "/favicon.ico",
                                      "/downloads/report-2013.pdf"};
  static const char* const methods[] = {"GET", "GET", "GET", "GET", "POST", "HEAD"};
  const Zipf zipf(hosts);
  std::fprintf(out, "#Software: Tallowmere Web Service 8.5\r\n#Version: 1.0\r\n#Date: 2013-11-27 00:00:00\r\n%s",
               fields);
  for (long n = 0; n < lines; ++n) {
    // Every draw in its own statement, so the bytes do not depend on the
    // order in which a compiler evaluates function arguments.
    const long seconds = n * 86400L / lines;
    const auto site = random.Below(3) + 1;
    const auto computer = random.Below(4) + 1;
    const auto serverIp = random.Below(8) + 10;
    const char* method = methods[random.Below(6)];
    const char* stem = stems[random.Below(10)];
    const uint64_t queryPick = random.Below(8);
    const auto queryNumber = random.Below(100000);
    const std::string query =
        queryPick == 0   ? "utm_source=newsletter&utm_medium=email&utm_campaign=winter-" + std::to_string(queryNumber)
        : queryPick < 3 ? "q=" + std::to_string(queryNumber) + "&page=2&sort=date&lang=en-US"
                        : "-";
    const size_t host = zipf.Pick(random);
    const auto ip = static_cast<unsigned>(random.Next());
    const char* agent = agents[random.Below(5)];
    const auto cookie = static_cast<unsigned long long>(random.Next());
    const auto referer = random.Below(500);
    const uint64_t statusPick = random.Below(40);
    const int status = statusPick == 0 ? 404 : statusPick == 1 ? 500 : statusPick < 6 ? 304 : 200;
    const auto sent = random.Below(250000) + 200;
    const auto received = random.Below(2000) + 300;
    const auto taken = random.Below(900);
    std::fprintf(out,
                 "2013-11-27 %02ld:%02ld:%02ld W3SVC%lu WEB%lu 192.0.2.%lu %s %s %s 443 - www%zu.example.com "
                 "%u.%u.%u.%u HTTP/1.1 %s session=%016llx https://www.example.com/page%lu.html %d 0 0 %lu %lu %lu\r\n",
                 seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<unsigned long>(site),
                 static_cast<unsigned long>(computer), static_cast<unsigned long>(serverIp), method, stem,
                 query.c_str(), host, ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, agent, cookie,
                 static_cast<unsigned long>(referer), status, static_cast<unsigned long>(sent),
                 static_cast<unsigned long>(received), static_cast<unsigned long>(taken));
  }
}

void WriteTab(std::FILE* out, Random& random, long lines, size_t rules) {
  static const char* const actions[] = {"Allow", "Allow", "Allow", "Tag", "Move", "Delete"};
  const Zipf zipf(rules);
  std::fprintf(out, "Date\tTime\tServer\tDirection\tRule\tAction\tSender\tRecipient\tSize\tScore\tMessage-ID\r\n");
  for (long n = 0; n < lines; ++n) {
    const long seconds = n * 86400L / lines;
    const char* direction = random.Below(3) == 0 ? "Outbound" : "Inbound";
    const size_t rule = zipf.Pick(random);
    const char* action = actions[random.Below(6)];
    const std::string sender = UserName(random.Below(50000), static_cast<size_t>(n));
    const auto recipient = random.Below(5000);
    const auto size = random.Below(200000) + 800;
    const auto score = random.Below(20);
    const auto tenths = random.Below(10);
    const auto id = static_cast<unsigned long long>(random.Next());
    std::fprintf(out,
                 "2013-11-27\t%02ld:%02ld:%02ld\tMX1\t%s\trule-%03zu\t%s\t%s\trcpt%lu@example.net\t%lu\t%lu.%lu\t"
                 "<%016llx@mx1.example.com>\r\n",
                 seconds / 3600, seconds / 60 % 60, seconds % 60, direction, rule, action, sender.c_str(),
                 static_cast<unsigned long>(recipient), static_cast<unsigned long>(size),
                 static_cast<unsigned long>(score), static_cast<unsigned long>(tenths), id);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s smtp|groups|web|tab OUTPUT LINES [GROUPS] [SEED]\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1];
  const long lines = std::atol(argv[3]);
  const long defaultGroups = shape == "groups" ? 200000 : shape == "web" ? 40 : shape == "tab" ? 60 : 4000;
  const long groups = argc > 4 ? std::atol(argv[4]) : defaultGroups;
  Random random{argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 20131127ull};
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || lines < 1 || groups < 1) {
    std::fprintf(stderr, "%s: cannot write, or LINES or GROUPS below 1\n", argv[2]);
    return 1;
  }
  std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
  const auto n = static_cast<size_t>(groups);
  if (shape == "smtp") {
    WriteSmtp(out, random, lines, n);
  } else if (shape == "groups") {
    WriteGroups(out, random, lines, n);
  } else if (shape == "web") {
    WriteWeb(out, random, lines, n);
  } else if (shape == "tab") {
    WriteTab(out, random, lines, n);
  } else {
    std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
    return 2;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
