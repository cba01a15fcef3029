#include "statslog/logproc/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tallowmere::logproc {

LineReader::LineReader(ReadFunction read, size_t blockSize, size_t maxLineLength)
    : read_(std::move(read)), maxLineLength_(std::max<size_t>(maxLineLength, 1)) {
  buffer_.resize(std::max<size_t>(blockSize, 16));
}

LogLine ToLogLine(std::string_view raw) {
  std::string_view text = raw;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return LogLine{text, raw};
}

bool LineReader::Next(LogLine& line) {
  if (pending_.empty() && !NextLines(pending_)) return false;
  const size_t lf = pending_.find('\n');
  const size_t length = lf == std::string_view::npos ? pending_.size() : lf + 1;
  line = ToLogLine(pending_.substr(0, length));
  pending_.remove_prefix(length);
  return true;
}

bool LineReader::NextLines(std::string_view& lines) {
  while (true) {
    if (!startChecked_) {
      // A UTF-8 byte-order mark that opens the stream is not part of its
      // first line.
      if (end_ - begin_ < 3 && !eof_) {
        if (!Refill()) return false;
        continue;
      }
      startChecked_ = true;
      if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0) {
        begin_ = scan_ = begin_ + 3;
      }
    }
    if (skipping_ && scan_ < end_) {
      // The rest of a line over the limit: drop it up to its LF.
      const void* found = std::memchr(buffer_.data() + scan_, '\n', end_ - scan_);
      if (found != nullptr) {
        skipping_ = false;
        begin_ = scan_ = static_cast<size_t>(static_cast<const char*>(found) - buffer_.data()) + 1;
      } else {
        begin_ = scan_ = end_;
      }
    }
    if (!skipping_ && scan_ < end_) {
      // Everything up to the last LF is whole lines; only the bytes not yet
      // searched can hold a new one.
      const size_t found = std::string_view(buffer_.data() + scan_, end_ - scan_).rfind('\n');
      if (found != std::string_view::npos) {
        const size_t linesEnd = scan_ + found + 1;
        lines = std::string_view(buffer_.data() + begin_, linesEnd - begin_);
        begin_ = scan_ = linesEnd;
        return true;
      }
      scan_ = end_;
    }
    if (eof_) {
      if (begin_ < end_ && !skipping_) {
        lines = std::string_view(buffer_.data() + begin_, end_ - begin_);
        begin_ = scan_ = end_;
        return true;
      }
      begin_ = scan_ = end_;
      return false;
    }
    if (!Refill()) return false;
  }
}

// Makes room after the current partial line and reads one more block.
bool LineReader::Refill() {
  if (skipping_) begin_ = end_;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scan_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    if (buffer_.size() < maxLineLength_) {
      buffer_.resize(std::min(buffer_.size() * 2, maxLineLength_));
    } else {
      // One line fills the whole buffer at its limit: drop it up to its end.
      skipping_ = true;
      ++skippedLongLines_;
      begin_ = scan_ = end_ = 0;
    }
  }
  const long n = read_(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0) {
    error_ = true;
    eof_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return true;
  }
  bytesRead_ += static_cast<uint64_t>(n);
  char* first = buffer_.data() + end_;
  char* last = first + n;
  if (std::memchr(first, '\0', static_cast<size_t>(n)) != nullptr) last = std::remove(first, last, '\0');
  end_ += static_cast<size_t>(last - first);
  return true;
}

}  // namespace tallowmere::logproc
