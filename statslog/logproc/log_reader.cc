/*
 * Reads one file's lines and counts its records. ReadStream pulls runs of whole lines from a
 * LineReader and passes each run to ProcessLines. Lines whose first byte marks a record go
 * straight to CountRecord; the rest go through ClassifyLine in ProcessLine. A header line fills
 * map_ through MapHeader, and CountRecord then hands the mapped columns to the aggregator. A
 * "#Version" directive without MINVERSION stores a failure message and stops the file, while
 * records_ keeps growing across every file the reader serves.
 */
#include "statslog/logproc/log_reader.h"

#include <cstring>
#include <string>

#include "statslog/logproc/column_select.h"
#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {

// A non-empty FORMAT selects the tab dialect.
LogReader::LogReader(const ReportDefinition& def, Aggregator& aggregator, ResultText& result)
    : def_(def), aggregator_(aggregator), result_(result), tab_(!def.format.empty()) {}

ReadOutcome LogReader::ReadStream(LineReader& lines) {
  // Each file maps its own header before its records count.
  map_.mapped = false;
  std::string_view block;
  while (lines.NextLines(block)) {
    // The file stops at its first version failure: later lines are never read, and records already
    // counted stay counted.
    if (!ProcessLines(block)) return ReadOutcome::kVersionFailed;
  }
  return lines.error() ? ReadOutcome::kReadError : ReadOutcome::kRead;
}

bool LogReader::ProcessLines(std::string_view block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  while (p < end) {
    // Most lines are records that their first byte already tells apart:
    // they are split and their end found in one pass.
    if (StartsRecord(*p, tab_)) {
      p = CountRecord(p, end);
      continue;
    }
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* next = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    if (!ProcessLine(ToLogLine(std::string_view(p, static_cast<size_t>(next - p))))) return false;
    p = next;
  }
  return true;
}

const char* LogReader::CountRecord(const char* line, const char* end) {
  if (!map_.mapped) {
    const void* lf = std::memchr(line, '\n', static_cast<size_t>(end - line));
    return lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
  columns_.resize(map_.neededColumns);
  const char* next = SelectColumns(line, end, def_.delimiter, map_.needed, columns_.data());
  // When SelectColumns gives no next-line position, the line is split plainly, and the columns it
  // lacks are emptied so that no view from the previous record remains.
  if (next == nullptr) {
    const LineSplit split = SplitLine(line, end, def_.delimiter, columns_.size(), columns_.data());
    for (size_t i = split.columns; i < columns_.size(); ++i) columns_[i] = std::string_view();
    next = split.next;
  }
  aggregator_.AggregateRecord(columns_, map_);
  ++records_;
  return next;
}

bool LogReader::ProcessLine(const LogLine& line) {
  const std::string_view text = line.text;
  switch (ClassifyLine(text, tab_)) {
    case LineClass::kBlank:
      return true;
    case LineClass::kRecord:
      CountRecord(line.raw.data(), line.raw.data() + line.raw.size());
      return true;
    case LineClass::kHeader:
      // substr(9) drops the "#Fields: " prefix, which ClassifyLine matched in any case.
      SplitColumns(tab_ ? text : text.substr(9), def_.delimiter, header_);
      MapHeader(def_, header_, map_);
      return true;
    case LineClass::kDirective:
      // A "#Version" line passes when MINVERSION appears anywhere in it: with MINVERSION "1.0",
      // "#Version: 1.0" passes.
      if (!def_.minVersion.empty() && text.find("#Version") != std::string_view::npos &&
          text.find(def_.minVersion) == std::string_view::npos) {
        std::string message = "<FAILURE>Invalid File Version: Required [";
        message += def_.minVersion;
        message += "]; Found [";
        message += line.raw;
        message += "]</FAILURE>";
        result_.Set(message);
        return false;
      }
      return true;
  }
  return true;
}

}  // namespace tallowmere::logproc
