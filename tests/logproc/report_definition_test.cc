/*
 * Checks how report definitions are parsed: which tag value is taken from the text, how numbers
 * and options are derived and clamped, how one field's text splits into a name, a kind and
 * operands, and how numbered fields fill the field array. Table-driven cases run through
 * ParseReportDefinition or ParseFieldText and compare single members, reaching std::string members
 * of ReportDefinition through member pointers so one loop covers many keys. The last test feeds
 * oversized and malformed texts and demands only that parsing returns with a field count in range.
 */
#include "statslog/logproc/report_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowmere::logproc {
namespace {

// One key-extraction case: member points at the std::string member of ReportDefinition the text
// should fill, read back with .* in the loop.
struct KeyCase {
  const char* text;
  std::string ReportDefinition::*member;
  std::string expected;
};

TEST(ReportDefinitionTest, CommonKeys) {
  // FILENAME values are capped at 1022 characters, so this 1100-character name comes back cut;
  // PERIOD is capped at 62, so the seventy digits below come back as 62.
  const std::string longName = "C:\\" + std::string(1097, 'a');  // 1100 characters
  const std::string longFileName = "<FILENAME>" + longName + "</FILENAME>";
  // The first occurrence of a tag wins (MX1, not MX2), tags match only in upper case, a value
  // without its closing tag reads as empty, and a following unrelated tag does not disturb the
  // value before it.
  const std::vector<KeyCase> cases = {
      {"<FILENAME>C:\\logs\\x.log</FILENAME>", &ReportDefinition::fileName, "C:\\logs\\x.log"},
      {"junk<SERVER>MX1</SERVER>junk<SERVER>MX2</SERVER>", &ReportDefinition::server, "MX1"},
      {"<filename>x</filename>", &ReportDefinition::fileName, ""},
      {"<PERIOD>D2013M11D27", &ReportDefinition::period, ""},  // no closing tag
      {"<PERIOD></PERIOD>", &ReportDefinition::period, ""},
      // An empty element reads up to the next closing tag of its key.
      {"<STATSROOT></STATSROOT> x <STATSROOT>y</STATSROOT>", &ReportDefinition::statsRoot,
       "</STATSROOT> x <STATSROOT>y"},
      {longFileName.c_str(), &ReportDefinition::fileName, longName.substr(0, 1022)},
      {"<PERIOD>" "0123456789012345678901234567890123456789012345678901234567890123456789" "</PERIOD>",
       &ReportDefinition::period, "01234567890123456789012345678901234567890123456789012345678901"},
      {"<LOGSCHEMA>SMTP</LOGSCHEMA><FORMAT>tab</FORMAT>", &ReportDefinition::logSchema, "SMTP"},
  };
  for (const KeyCase& c : cases) {
    // For the long case c.text points into longFileName, which lives until the end of the test.
    const ReportDefinition def = ParseReportDefinition(c.text);
    EXPECT_EQ(def.*c.member, c.expected) << c.text;
  }
}

// fieldCount is FIELDCOUNT plus one for the group field at index 0, kept between 1 and 10: "
// +2abc" reads as 2 giving 3, "abc" and "-5" give 1, 1000 and a number too large for int32 give
// 10. RESULTTYPE is read the same leading-number way, so " -7z" gives -7 and is not clamped.
TEST(ReportDefinitionTest, DerivedValues) {
  struct Case {
    const char* text;
    int32_t fieldCount;
    int32_t resultType;
    int32_t statusScope;
    char delimiter;
    GroupValueFilter filter;
  };
  // Without RESULTTYPE the type is 0 for an empty GROUP or account in any case, 1 for cs-uri-stem.
  // SCOPE any sets statusScope 0, FORMAT tab makes the delimiter a tab, and GROUPAS matches domain
  // and url ignoring case while host sets no filter.
  const Case cases[] = {
      {"", 1, 0, 1, ' ', GroupValueFilter::kNone},
      {"<GROUP>account</GROUP>", 1, 0, 1, ' ', GroupValueFilter::kNone},
      {"<GROUP>ACCOUNT</GROUP>", 1, 0, 1, ' ', GroupValueFilter::kNone},
      {"<GROUP>cs-uri-stem</GROUP>", 1, 1, 1, ' ', GroupValueFilter::kNone},
      {"<GROUP>account</GROUP><RESULTTYPE>1</RESULTTYPE>", 1, 1, 1, ' ', GroupValueFilter::kNone},
      {"<GROUP>x</GROUP><RESULTTYPE> -7z</RESULTTYPE>", 1, -7, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT>3</FIELDCOUNT>", 4, 0, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT> +2abc</FIELDCOUNT>", 3, 0, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT>abc</FIELDCOUNT>", 1, 0, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT>-5</FIELDCOUNT>", 1, 0, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT>1000</FIELDCOUNT>", 10, 0, 1, ' ', GroupValueFilter::kNone},
      {"<FIELDCOUNT>99999999999999999999</FIELDCOUNT>", 10, 0, 1, ' ', GroupValueFilter::kNone},
      {"<SCOPE>any</SCOPE>", 1, 0, 0, ' ', GroupValueFilter::kNone},
      {"<FORMAT>tab</FORMAT>", 1, 0, 1, '\t', GroupValueFilter::kNone},
      {"<GROUPAS>domain</GROUPAS>", 1, 0, 1, ' ', GroupValueFilter::kDomain},
      {"<GROUPAS>Url</GROUPAS>", 1, 0, 1, ' ', GroupValueFilter::kUrl},
      {"<GROUPAS>host</GROUPAS>", 1, 0, 1, ' ', GroupValueFilter::kNone},
  };
  for (const Case& c : cases) {
    const ReportDefinition def = ParseReportDefinition(c.text);
    EXPECT_EQ(def.fieldCount, c.fieldCount) << c.text;
    EXPECT_EQ(def.resultType, c.resultType) << c.text;
    EXPECT_EQ(def.statusScope, c.statusScope) << c.text;
    EXPECT_EQ(def.delimiter, c.delimiter) << c.text;
    EXPECT_EQ(def.groupFilter, c.filter) << c.text;
  }
}

// Expected result of one field text; operands are name and value pairs. malformedOperands may be
// shorter than operands: a missing entry means that operand must not be malformed.
struct FieldCase {
  const char* text;
  std::string name;
  FieldKind kind;
  std::vector<std::pair<std::string, std::string>> operands;  // name, value
  bool malformed = false;
  std::vector<bool> malformedOperands = {};
};

// The size check is an ASSERT so the loop never indexes past either vector; a failure returns from
// ExpectField only, and the caller's loop goes on to the next case.
void ExpectField(const FieldCase& c) {
  const FieldDefinition field = ParseFieldText(c.text);
  EXPECT_EQ(field.name, c.name) << c.text;
  EXPECT_EQ(field.kind, c.kind) << c.text;
  EXPECT_EQ(field.malformed, c.malformed) << c.text;
  ASSERT_EQ(field.operands.size(), c.operands.size()) << c.text;
  for (size_t j = 0; j < c.operands.size(); ++j) {
    EXPECT_EQ(field.operands[j].name, c.operands[j].first) << c.text << " operand " << j;
    EXPECT_EQ(field.operands[j].value, c.operands[j].second) << c.text << " operand " << j;
    const bool malformed = j < c.malformedOperands.size() && c.malformedOperands[j];
    EXPECT_EQ(field.operands[j].malformed, malformed) << c.text << " operand " << j;
  }
}

// The name is the text before the colon, or the whole text when there is none, as for CONCAT. SUM
// and CONCAT operands carry the column as both name and value. Only upper-case COUNT and SUM are
// recognised: count(...) stays kPlain with no operands. a=1=2 keeps the value up to the second
// '='; an unclosed "(" marks the field malformed with no operands; a COUNT operand without '='
// keeps an empty value and is marked malformed.
TEST(ReportDefinitionTest, FieldTexts) {
  const std::vector<FieldCase> cases = {
      {"Received:COUNT(cs-method=DATA sc-status=250)", "Received", FieldKind::kCountEqual,
       {{"cs-method", "DATA"}, {"sc-status", "250"}}},
      {"Images:COUNT(cs-uri-stem*=.gif)", "Images", FieldKind::kCountContains, {{"cs-uri-stem", ".gif"}}},
      {"sc-bytes", "sc-bytes", FieldKind::kPlain, {}},
      {"Bytes:sc-bytes", "Bytes", FieldKind::kPlain, {}},
      {"Traffic:SUM(sc-bytes cs-bytes)", "Traffic", FieldKind::kSum, {{"sc-bytes", "sc-bytes"}, {"cs-bytes", "cs-bytes"}}},
      {"Hits:count(cs-method=DATA)", "Hits", FieldKind::kPlain, {}},
      {"CONCAT(c-ip \"-\" cs-username)", "CONCAT(c-ip \"-\" cs-username)", FieldKind::kConcat,
       {{"c-ip", "c-ip"}, {"\"-\"", "\"-\""}, {"cs-username", "cs-username"}}},
      // COUNT is tested before SUM.
      {"X:SUM(a) COUNT(b=1)", "X", FieldKind::kCountEqual, {{"b", "1"}}},
      {"X:COUNT()", "X", FieldKind::kCountEqual, {}},
      {"X:COUNT(a=1=2)", "X", FieldKind::kCountEqual, {{"a", "1"}}},
      // Two spaces give an empty operand; a leading space one before the first.
      {"X:SUM(a  b)", "X", FieldKind::kSum, {{"a", "a"}, {"", ""}, {"b", "b"}}},
      {"X:SUM( a)", "X", FieldKind::kSum, {{"", ""}, {"a", "a"}}},
      {"X:COUNT(a", "X", FieldKind::kCountEqual, {}, true},
      {"X:COUNT(flag)", "X", FieldKind::kCountEqual, {{"flag", ""}}, false, {true}},
      {"", "", FieldKind::kPlain, {}},
  };
  for (const FieldCase& c : cases) ExpectField(c);
}

// Real W3C headers name columns cs(User-Agent), cs(Referer), rs(Content-Type):
// the operand list runs to the ")" that closes the function's "(".
TEST(ReportDefinitionTest, ParenthesizedColumnNames) {
  const std::vector<FieldCase> cases = {
      {"Bots:COUNT(cs(User-Agent)*=bot)", "Bots", FieldKind::kCountContains, {{"cs(User-Agent)", "bot"}}},
      {"X:COUNT(rs(Content-Type)=text/html sc-status=200)", "X", FieldKind::kCountEqual,
       {{"rs(Content-Type)", "text/html"}, {"sc-status", "200"}}},
      {"In:SUM(cs(Content-Length) cs-bytes)", "In", FieldKind::kSum,
       {{"cs(Content-Length)", "cs(Content-Length)"}, {"cs-bytes", "cs-bytes"}}},
      {"CONCAT(cs(Referer) \"|\" c-ip)", "CONCAT(cs(Referer) \"|\" c-ip)", FieldKind::kConcat,
       {{"cs(Referer)", "cs(Referer)"}, {"\"|\"", "\"|\""}, {"c-ip", "c-ip"}}},
      {"cs(User-Agent)", "cs(User-Agent)", FieldKind::kPlain, {}},
      // Without parentheses inside, as before: the list ends at the first ")".
      {"X:COUNT(a=b) c)", "X", FieldKind::kCountEqual, {{"a", "b"}}},
      // A "(" inside that is never closed leaves the function without its ")".
      {"X:COUNT(a=(b)", "X", FieldKind::kCountEqual, {}, true},
  };
  for (const FieldCase& c : cases) ExpectField(c);
}

// FIELDCOUNT 3 gives fieldCount 4 with the group at index 0. The first FIELD with a given ID wins,
// so the second ID 1 is ignored; ID 4 lies beyond the count and is dropped.
TEST(ReportDefinitionTest, NumberedFieldsAndCarryOver) {
  const ReportDefinition def = ParseReportDefinition(
      "<GROUP>cs-username</GROUP><FIELDCOUNT>3</FIELDCOUNT>"
      "<FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD><FIELD ID=\"3\">Mails:COUNT(cs-method=DATA)</FIELD>"
      "<FIELD ID=\"1\">ignored:SUM(x)</FIELD><FIELD ID=\"4\">beyond</FIELD>");
  ASSERT_EQ(def.fieldCount, 4);
  EXPECT_EQ(def.fields[0].name, "cs-username");
  EXPECT_EQ(def.fields[1].name, "Bytes");
  // Field 2 is absent and takes field 1's text.
  EXPECT_EQ(def.fields[2].name, "Bytes");
  EXPECT_EQ(def.fields[2].kind, FieldKind::kSum);
  EXPECT_EQ(def.fields[3].name, "Mails");
  EXPECT_EQ(def.fields[3].kind, FieldKind::kCountEqual);
  // The field array has room past fieldCount; index 4 exists but is left empty.
  EXPECT_TRUE(def.fields[4].name.empty());
}

// No FIELD ID 1 is given, so field 1 carries over the group text from field 0, the same way field
// 2 took field 1's text above; a bare column name parses as kPlain.
TEST(ReportDefinitionTest, FieldOneCarriesTheGroupText) {
  const ReportDefinition def = ParseReportDefinition("<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT>");
  EXPECT_EQ(def.fields[1].name, "cs-username");
  EXPECT_EQ(def.fields[1].kind, FieldKind::kPlain);
}

// Ten thousand numbered fields, a hundred thousand commas, every non-zero byte value, nested,
// stray and unclosed tags, and thousands of '<' before an unfinished COUNT: each must parse with
// fieldCount in 1..kMaxFields.
TEST(ReportDefinitionTest, HostileDefinitionsParse) {
  std::string manyFields = "<FIELDCOUNT>9</FIELDCOUNT>";
  for (int i = 0; i < 10000; ++i) manyFields += "<FIELD ID=\"" + std::to_string(i) + "\">f" + std::to_string(i) + "</FIELD>";
  std::string longGroup = "<GROUP>" + std::string(100000, ',') + "</GROUP>";
  std::string binary;
  // i % 255 + 1 runs over 1..255 and never yields zero, so no NUL byte sits inside the string.
  for (int i = 1; i < 256 * 40; ++i) binary += static_cast<char>(i % 255 + 1);
  const std::string texts[] = {
      manyFields, longGroup, binary, "<GROUP><GROUP></GROUP></GROUP>", "</GROUP><GROUP>",
      "<FIELD ID=\"1\">a</FIELD><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">", "<", "<FIELDCOUNT>",
      "<FIELDCOUNT></FIELDCOUNT>", std::string(5000, '<') + "COUNT(" + std::string(5000, ' '),
  };
  for (const std::string& text : texts) {
    const ReportDefinition def = ParseReportDefinition(text);
    EXPECT_GE(def.fieldCount, 1);
    EXPECT_LE(def.fieldCount, kMaxFields);
  }
  // IDs 0 to 9999 each appear once; FIELDCOUNT 9 gives ten fields, so ID 9 is the last one kept.
  const ReportDefinition def = ParseReportDefinition(manyFields);
  EXPECT_EQ(def.fields[9].name, "f9");
}

}  // namespace
}  // namespace tallowmere::logproc
