// Applying key changes to INI text. See ini_edit.h.
//
// The lines of the edited section become a linked list of nodes; every change
// touches one node (replace its text, unlink it, or link a new one after the
// last key line), and the section is written out once at the end. Keys are
// found through a map from each changed name (ignoring case) to the list of
// its lines (duplicates included), so a removal of the first of two
// duplicates exposes the second, exactly as a sequence of single writes would.
#include "platform/ini_edit.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace tallowmere::platform::ini {

namespace {

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

constexpr uint32_t kNewLine = UINT32_MAX;

struct Node {
  uint32_t line = kNewLine;  // index into the document's lines, or kNewLine
  int32_t prev = -1;
  int32_t next = -1;
  bool isKey = false;
  bool replaced = false;
  std::string text;  // replacement text of an original line, or a new line
};

struct Occurrences {
  std::vector<int32_t> nodes;
  size_t current = 0;
};

class SectionEditor {
 public:
  // `section` < 0: the section does not exist yet; node 0 stands for the
  // header that will be written. Only the keys that `changes` name are
  // looked for in the section.
  SectionEditor(const IniDocument* document, int section, const std::vector<KeyChange>& changes)
      : document_(document) {
    occurrences_.reserve(changes.size());
    for (const KeyChange& change : changes) occurrences_.try_emplace(change.key);
    nodes_.push_back(Node{});
    if (section >= 0) {
      const SectionBlock& block = document->sections()[static_cast<size_t>(section)];
      nodes_[0].line = block.header;
      const auto& lines = document->lines();
      nodes_.reserve(block.end - block.header);
      for (uint32_t i = block.header + 1; i < block.end; ++i) {
        Node node;
        node.line = i;
        node.isKey = lines[i].kind == LineKind::kKey;
        int32_t index = static_cast<int32_t>(nodes_.size());
        nodes_.push_back(std::move(node));
        Link(index, index - 1);
        if (nodes_.back().isKey) {
          lastKey_ = index;
          auto found = occurrences_.find(document->Name(lines[i]));
          if (found != occurrences_.end()) found->second.nodes.push_back(index);
        }
      }
    }
  }

  void Apply(const KeyChange& change) {
    Occurrences& found = occurrences_[change.key];
    if (found.current < found.nodes.size()) {
      int32_t index = found.nodes[found.current];
      Node& node = nodes_[static_cast<size_t>(index)];
      if (change.value) {
        std::string_view name = node.line == kNewLine ? KeyOfNewLine(node) : document_->Name(document_->lines()[node.line]);
        node.text = std::string(name) + "=" + StoredValue(*change.value);
        node.replaced = true;
      } else {
        ++found.current;
        Unlink(index);
      }
    } else if (change.value) {
      Node node;
      node.isKey = true;
      node.text = std::string(change.key) + "=" + StoredValue(*change.value);
      int32_t index = static_cast<int32_t>(nodes_.size());
      nodes_.push_back(std::move(node));
      Link(index, lastKey_);
      lastKey_ = index;
      found.nodes.push_back(index);
    }
  }

  bool HasKeys() const {
    for (int32_t i = nodes_[0].next; i >= 0; i = nodes_[static_cast<size_t>(i)].next) {
      if (nodes_[static_cast<size_t>(i)].isKey) return true;
    }
    return false;
  }

  // Appends the section's lines (from the header on) to `out`.
  void Write(std::string& out, std::string_view newHeader, std::string_view lineEnd) const {
    const std::string* text = document_ ? &document_->text() : nullptr;
    bool needLineEnd = false;  // the previous line was the file's last and had no line end
    for (int32_t i = 0; i >= 0; i = nodes_[static_cast<size_t>(i)].next) {
      const Node& node = nodes_[static_cast<size_t>(i)];
      if (needLineEnd) out += lineEnd;
      needLineEnd = false;
      if (node.line == kNewLine) {
        out += i == 0 ? newHeader : std::string_view(node.text);
        out += lineEnd;
        continue;
      }
      const Line& line = document_->lines()[node.line];
      if (node.replaced) {
        out += node.text;
      } else {
        out.append(*text, line.start, line.contentEnd - line.start);
      }
      out.append(*text, line.contentEnd, line.end - line.contentEnd);
      needLineEnd = line.end == line.contentEnd;
    }
  }

 private:
  std::string_view KeyOfNewLine(const Node& node) const {
    std::string_view text(node.text);
    return text.substr(0, text.find('='));
  }

  void Link(int32_t index, int32_t after) {
    Node& node = nodes_[static_cast<size_t>(index)];
    Node& previous = nodes_[static_cast<size_t>(after)];
    node.prev = after;
    node.next = previous.next;
    if (previous.next >= 0) nodes_[static_cast<size_t>(previous.next)].prev = index;
    previous.next = index;
  }

  void Unlink(int32_t index) {
    Node& node = nodes_[static_cast<size_t>(index)];
    nodes_[static_cast<size_t>(node.prev)].next = node.next;
    if (node.next >= 0) nodes_[static_cast<size_t>(node.next)].prev = node.prev;
    if (lastKey_ == index) {
      int32_t i = node.prev;
      while (i > 0 && !nodes_[static_cast<size_t>(i)].isKey) i = nodes_[static_cast<size_t>(i)].prev;
      lastKey_ = i;
    }
    node.isKey = false;
  }

  const IniDocument* document_;
  std::vector<Node> nodes_;
  int32_t lastKey_ = 0;  // a new key goes after this node (0: the header)
  std::unordered_map<std::string_view, Occurrences, NoCaseHash, NoCaseEqual> occurrences_;
};

constexpr uint32_t kNone = UINT32_MAX;

// Open addressing over numbered names (entries of a batch, lines of a
// section), compared ignoring case; nameOf(number) gives a number's name.
// Four bytes a slot, at most half of them used.
template <class NameOf>
class NoCaseIndex {
 public:
  NoCaseIndex(size_t count, NameOf nameOf) : nameOf_(nameOf) {
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    table_.assign(slots, kNone);
  }

  // The number held under `name`, or kNone after adding `number` under it.
  uint32_t FindOrAdd(std::string_view name, uint32_t number) {
    const size_t at = Probe(name);
    if (table_[at] != kNone) return table_[at];
    table_[at] = number;
    return kNone;
  }
  uint32_t Find(std::string_view name) const { return table_[Probe(name)]; }

 private:
  // The slot of `name`, or the empty slot where it would go.
  size_t Probe(std::string_view name) const {
    const size_t mask = table_.size() - 1;
    size_t at = NoCaseHash{}(name) & mask;
    while (table_[at] != kNone && !EqualNoCase(nameOf_(table_[at]), name)) at = (at + 1) & mask;
    return at;
  }

  NameOf nameOf_;
  std::vector<uint32_t> table_;
};

// True when no two keys of `values` are equal ignoring case.
bool KeysDistinct(const IniValueSource& values) {
  const size_t n = values.size();
  if (n >= kNone / 2) return false;
  NoCaseIndex index(n, [&values](uint32_t i) { return values.Key(i); });
  for (size_t i = 0; i < n; ++i) {
    if (index.FindOrAdd(values.Key(i), static_cast<uint32_t>(i)) != kNone) return false;
  }
  return true;
}

// Room for a text that holds `base` bytes and every entry of `values` as
// a line, judged for the values from 64 of them spread over the batch, with
// an eighth to spare: a text of many megabytes is then not copied (and for a
// moment held twice) as it grows. Room not used costs address space only.
size_t TextSizeEstimate(size_t base, const IniValueSource& values, std::string_view lineEnd) {
  const size_t n = values.size();
  const size_t samples = std::min<size_t>(n, 64);
  std::string sample;
  for (size_t s = 0; s < samples; ++s) values.AppendValue(s * n / samples, sample);
  size_t size = base + (samples == 0 ? 0 : sample.size() * n / samples / 8 * 9) + 64;
  for (size_t i = 0; i < n; ++i) size += values.Key(i).size() + 1 + lineEnd.size();
  return size;
}

// Appends "name=value" of entry i, the value as it is stored. False when the
// value is not writable.
bool AppendKeyLine(std::string_view name, const IniValueSource& values, size_t i, std::string& out) {
  out.append(name).append(1, '=');
  const size_t start = out.size();
  values.AppendValue(i, out);
  const std::string_view value = std::string_view(out).substr(start);
  if (!ValueWritable(value)) return false;
  if (NeedsQuotes(value)) {
    out.insert(start, 1, '"');
    out += '"';
  }
  return true;
}

// The text with `section` (not in it yet) added at its end, holding every
// entry of `values` (distinct keys) in order: what ApplyChanges gives for
// them, written in one pass. nullopt when a value is not writable.
std::optional<std::string> AppendNewSection(const IniDocument* document, std::string_view section,
                                            const IniValueSource& values) {
  const std::string_view text = document ? std::string_view(document->text()) : std::string_view();
  const std::string_view lineEnd = document ? document->LineEnd() : std::string_view("\r\n");
  std::string out;
  out.reserve(TextSizeEstimate(text.size() + section.size() + 2 * lineEnd.size(), values, lineEnd));
  out.append(text);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += lineEnd;
  out.append(1, '[').append(section).append(1, ']').append(lineEnd);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!AppendKeyLine(values.Key(i), values, i, out)) return std::nullopt;
    out += lineEnd;
  }
  return out;
}

// The text with every entry of `values` (distinct keys) set in section
// `index` of `document`: the first key line of each name rewritten (keeping
// its spelling and line end), the other entries added in order after the
// section's last key line, every other byte kept. What ApplyChanges gives for
// them, written in one pass. nullopt when a value is not writable.
std::optional<std::string> UpdateSection(const IniDocument& document, int index, const IniValueSource& values) {
  const SectionBlock& block = document.sections()[static_cast<size_t>(index)];
  const std::vector<Line>& lines = document.lines();
  const std::string_view text = document.text();
  const std::string_view lineEnd = document.LineEnd();
  const size_t n = values.size();

  // Which entry sets each line of the section, and which entries are new.
  std::vector<uint32_t> setter(block.end - block.header, kNone);  // by line - header
  std::vector<bool> isNew(n, true);
  uint32_t lastKey = block.header;
  {
    NoCaseIndex keyLines(block.end - block.header, [&](uint32_t l) { return document.Name(lines[l]); });
    for (uint32_t l = block.header + 1; l < block.end; ++l) {
      if (lines[l].kind != LineKind::kKey) continue;
      lastKey = l;
      keyLines.FindOrAdd(document.Name(lines[l]), l);  // a later duplicate is never set
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t l = keyLines.Find(values.Key(i));
      if (l == kNone) continue;
      setter[l - block.header] = static_cast<uint32_t>(i);
      isNew[i] = false;
    }
  }

  std::string out;
  out.reserve(TextSizeEstimate(text.size(), values, lineEnd));
  out.append(text.substr(0, lines[block.header].start));
  for (uint32_t l = block.header; l < block.end; ++l) {
    const Line& line = lines[l];
    const uint32_t entry = setter[l - block.header];
    if (entry == kNone) {
      out.append(text.substr(line.start, line.contentEnd - line.start));
    } else if (!AppendKeyLine(document.Name(line), values, entry, out)) {
      return std::nullopt;
    }
    out.append(text.substr(line.contentEnd, line.end - line.contentEnd));
    if (l != lastKey) continue;
    // The new keys; the file's last line may have had no line end.
    bool needLineEnd = line.end == line.contentEnd;
    for (size_t i = 0; i < n; ++i) {
      if (!isNew[i]) continue;
      if (needLineEnd) out += lineEnd;
      needLineEnd = false;
      if (!AppendKeyLine(values.Key(i), values, i, out)) return std::nullopt;
      out += lineEnd;
    }
  }
  const size_t sectionEnd = block.end < lines.size() ? lines[block.end].start : text.size();
  out.append(text.substr(sectionEnd));
  return out;
}

}  // namespace

bool KeyWritable(std::string_view key) {
  if (key.empty() || HasLineBreakOrNul(key)) return false;
  if (key.find('=') != std::string_view::npos) return false;
  if (key.front() == '[' || key.front() == ';') return false;
  return !IsBlank(key.front()) && !IsBlank(key.back());
}

bool SectionWritable(std::string_view section) { return !HasLineBreakOrNul(section); }

bool ValueWritable(std::string_view value) { return !HasLineBreakOrNul(value); }

bool NeedsQuotes(std::string_view value) {
  bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return blankEnds || quoted;
}

std::string StoredValue(std::string_view value) {
  if (!NeedsQuotes(value)) return std::string(value);
  std::string stored;
  stored.reserve(value.size() + 2);
  stored += '"';
  stored += value;
  stored += '"';
  return stored;
}

std::string ApplyChanges(const IniDocument* document, std::string_view section,
                         const std::vector<KeyChange>& changes) {
  section = TrimBlanks(section);
  int index = document ? document->ScanForSection(section) : -1;
  SectionEditor editor(document, index, changes);
  for (const KeyChange& change : changes) editor.Apply(change);

  std::string_view text = document ? std::string_view(document->text()) : std::string_view();
  std::string_view lineEnd = document ? document->LineEnd() : std::string_view("\r\n");
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 64);
  if (index < 0) {
    if (!editor.HasKeys()) return std::string(text);  // only removals: nothing to add
    out.append(text);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += lineEnd;
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).append(1, ']');
    editor.Write(out, header, lineEnd);
    return out;
  }
  const SectionBlock& block = document->sections()[static_cast<size_t>(index)];
  const auto& lines = document->lines();
  size_t sectionStart = lines[block.header].start;
  size_t sectionEnd = block.end < lines.size() ? lines[block.end].start : text.size();
  out.append(text.substr(0, sectionStart));
  editor.Write(out, {}, lineEnd);
  out.append(text.substr(sectionEnd));
  return out;
}

std::string RemoveSection(const IniDocument& document, std::string_view section) {
  int index = document.ScanForSection(section);
  if (index < 0) return document.text();
  const SectionBlock& block = document.sections()[static_cast<size_t>(index)];
  const auto& lines = document.lines();
  std::string_view text(document.text());
  size_t sectionStart = lines[block.header].start;
  size_t sectionEnd = block.end < lines.size() ? lines[block.end].start : text.size();
  std::string out(text.substr(0, sectionStart));
  out.append(text.substr(sectionEnd));
  return out;
}

std::optional<std::string> SetValues(const IniDocument* document, std::string_view section,
                                     const IniValueSource& values) {
  section = TrimBlanks(section);
  if (KeysDistinct(values)) {
    const int index = document ? document->ScanForSection(section) : -1;
    if (index < 0) return AppendNewSection(document, section, values);
    return UpdateSection(*document, index, values);
  }
  // A key repeats: the edit batch.
  const size_t n = values.size();
  std::vector<std::string> texts(n);
  std::vector<KeyChange> changes;
  changes.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    values.AppendValue(i, texts[i]);
    if (!ValueWritable(texts[i])) return std::nullopt;
    changes.push_back(KeyChange{values.Key(i), texts[i]});
  }
  return ApplyChanges(document, section, changes);
}

}  // namespace tallowmere::platform::ini
