#include "statslog/logproc/results_writer.h"

#include <algorithm>
#include <cinttypes>

#include "statslog/logproc/merged_rows.h"
#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {
namespace {

constexpr size_t kMaxKeyLength = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void Print(std::FILE* console, const std::string& text) {
  if (console != nullptr) std::fwrite(text.data(), 1, text.size(), console);
}

}  // namespace

bool IsStorableKey(std::string_view key) {
  if (key.empty() || key[0] == '[' || key[0] == ';') return false;
  if (IsBlank(key.front()) || IsBlank(key.back())) return false;
  return key.find_first_of("\r\n=") == std::string_view::npos;
}

bool IsSafePostofficeName(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

std::string StoredKey(std::string_view key) {
  std::string stored(key.substr(0, kMaxKeyLength));
  for (char& c : stored) {
    if (c == '=') c = ':';
  }
  return stored;
}

namespace {

// The group list of result type 1, one entry per stored key: "%f" of each
// value joined by ",". Keys that the INI file would take for one are stored
// as one row.
class GroupListValues : public platform::IniValueSource {
 public:
  explicit GroupListValues(const Aggregator& rows)
      : fieldCount_(static_cast<size_t>(rows.fieldCount())),
        merged_(rows, [](std::string_view key, std::string& buffer) -> std::string_view {
          const std::string_view cut = key.substr(0, kMaxKeyLength);
          std::string_view stored = cut;
          if (cut.find('=') != std::string_view::npos) stored = buffer = StoredKey(cut);
          return IsStorableKey(stored) ? stored : std::string_view();
        }) {}

  size_t size() const override { return merged_.size(); }
  std::string_view Key(size_t i) const override { return merged_.name(i); }
  void AppendValue(size_t i, std::string& out) const override {
    const double* values = merged_.values(i);
    for (size_t f = 0; f < fieldCount_; ++f) {
      if (f > 0) out += ',';
      AppendFixed6(out, values[f]);
    }
  }

 private:
  const size_t fieldCount_;
  const MergedRows merged_;
};

// The report line of row r: the key, then each value after a tab.
void AppendReportLine(const Aggregator& rows, size_t r, std::string& text) {
  text += rows.keys()[r];
  const double* values = rows.values(r);
  for (size_t i = 0; i < static_cast<size_t>(rows.fieldCount()); ++i) {
    text += '\t';
    AppendFixed6(text, values[i]);
  }
  text += '\n';
}

// Room for the report's lines, judged from 64 of them spread over the rows,
// with an eighth to spare: a text of many megabytes is then not copied (and
// for a moment held twice) as it grows.
size_t ReportLinesEstimate(const Aggregator& rows) {
  const size_t n = rows.rowCount();
  const size_t samples = std::min<size_t>(n, 64);
  if (samples == 0) return 0;
  std::string sample;
  for (size_t s = 0; s < samples; ++s) AppendReportLine(rows, s * n / samples, sample);
  return sample.size() * n / samples / 8 * 9 + 64;
}

}  // namespace

std::string ReportFileText(const Aggregator& rows, const ReportDefinition& def) {
  std::string text;
  text.reserve(ReportLinesEstimate(rows) + 64);
  text += "Group\tCount";
  for (int32_t j = 1; j < def.fieldCount; ++j) {
    text += '\t';
    text += def.fields[static_cast<size_t>(j)].name;
  }
  text += '\n';
  for (size_t r = 0; r < rows.rowCount(); ++r) AppendReportLine(rows, r, text);
  return text;
}

std::string TimeText(int64_t seconds) {
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02" PRId64 ":%02" PRId64
                ":%02" PRId64 " UTC", year, month, day, rest / 3600, rest / 60 % 60, rest % 60);
  return buffer;
}

std::string StatusFileName(const ReportDefinition& def) {
  return def.statsRoot.empty() ? def.period : def.statsRoot + "\\" + def.period;
}

int WriteResults(const Aggregator& rows, const ReportDefinition& def, StatsWriter& writer, int64_t now,
                 std::FILE* console) {
  const auto n = static_cast<size_t>(rows.fieldCount());
  // The first failed write's reason; the other files are still written, as
  // they would be on their own.
  int error = 0;
  auto store = [&](const std::string& postoffice, std::vector<StatsEntry>&& entries) {
    const int failed = writer.MoveValues(def.server, postoffice, def.period, def.logSchema, std::move(entries));
    if (error == 0) error = failed;
  };
  if (def.resultType == 1) {
    Print(console, "ResultsArray->Results.size():: " + std::to_string(rows.rowCount()) + "\n");
    const std::string& postoffice = def.statsRoot.empty() ? std::string("System") : def.statsRoot;
    const GroupListValues values(rows);
    if (values.size() > 0 && IsSafePostofficeName(postoffice)) {
      const int failed = writer.SetValueList(def.server, postoffice, def.period, def.logSchema, values);
      if (error == 0) error = failed;
    }
  } else {
    // Named fields in field order, each under its stored name.
    auto namedEntries = [&](const double* values, std::vector<StatsEntry>& entries) {
      for (size_t j = 1; j < n; ++j) {
        const std::string& name = def.fields[j].name;
        if (name.empty()) continue;
        std::string key = StoredKey(name);
        if (!IsStorableKey(key)) continue;
        std::string value;
        AppendFixed6(value, values[j]);
        entries.push_back(StatsEntry{std::move(key), std::move(value)});
      }
    };
    std::vector<StatsEntry> entries;
    // Group keys come from the log: only plain names may become postoffice
    // directories, so nothing can reach outside the mail root. Names that
    // differ only in letter case reach one directory, and are stored as one.
    const MergedRows postoffices(rows, [](std::string_view key, std::string&) {
      return IsSafePostofficeName(key) ? key : std::string_view();
    });
    for (size_t e = 0; e < postoffices.size(); ++e) {
      entries.clear();
      std::string total;
      AppendFixed6(total, postoffices.values(e)[0]);
      entries.push_back(StatsEntry{"Total", std::move(total)});
      namedEntries(postoffices.values(e), entries);
      store(std::string(postoffices.name(e)), std::move(entries));
    }
    if (rows.hasTotals()) {
      entries.clear();
      namedEntries(rows.totals().data(), entries);
      std::string total;
      AppendFixed6(total, rows.totals()[0]);
      entries.push_back(StatsEntry{"Total", std::move(total)});
      store("System", std::move(entries));
    }
  }
  // Values that were not all stored do not get a new "LastModified".
  if (error == 0) {
    error = writer.SetFlag(def.server, def.statusScope, StatusFileName(def), def.logSchema, "LastModified",
                           std::to_string(static_cast<int32_t>(now)));
  }
  if (error == 0) Print(console, "Processed: " + std::to_string(rows.rowCount()) + " at " + TimeText(now) + "\n");
  return error;
}

}  // namespace tallowmere::logproc
