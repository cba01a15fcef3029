/*
 * Checks address and mask texts, refusing bad input with a HostError carrying kExitUsage and a
 * message that quotes the text and gives the reason. CheckedAddress returns a normalized address:
 * IPv4 text unchanged, brackets stripped, IPv6 in the form IPv6Address prints, and IPv4-mapped
 * IPv6 as dotted IPv4. CheckAccessMask accepts IPv4 masks whose wildcards are whole trailing
 * octets. It accepts IPv6 masks only when they equal the parser's own printed form and their
 * wildcards are trailing. Both share the splitting, octet and trailing-wildcard helpers.
 */
#include "tools/tallowmere/address_check.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "provider/address_condition.h"
#include "tools/tallowmere/host_error.h"

namespace tallowmere::host {
namespace {

using provider::IPv6Address;

std::vector<std::string> Split(const std::string& text, char separator) {
  // Starting with one empty part makes empty text give one part, and each separator adds one:
  // "1.2.3." gives four parts with the last one empty, which the octet check then refuses.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

[[noreturn]] void Refuse(const std::string& what, const std::string& text, const std::string& reason) {
  throw HostError(kExitUsage, what + " \"" + text + "\": " + reason);
}

// The reason `part` is not an IPv4 octet (1 to 3 digits, 0-255, no leading
// zero), or nullopt when it is one.
std::optional<std::string> OctetProblem(const std::string& part) {
  if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) {
    return "\"" + part + "\" is not a number from 0 to 255";
  }
  if (part.size() > 1 && part[0] == '0') {
    return "leading zeros (\"" + part + "\") are not accepted: some programs read them as octal";
  }
  // At most three digits reach this point, so stoi cannot overflow.
  if (std::stoi(part) > 255) return "\"" + part + "\" is more than 255";
  return std::nullopt;
}

// The reason a dotted text is not an IPv4 address, or nullopt.
std::optional<std::string> IPv4Problem(const std::string& text) {
  const std::vector<std::string> parts = Split(text, '.');
  if (parts.size() != 4) return "an IPv4 address has four numbers separated by dots, e.g. 192.0.2.7";
  for (const std::string& part : parts) {
    if (auto problem = OctetProblem(part)) return problem;
  }
  return std::nullopt;
}

// True for ::ffff:0:0/96, the IPv4-mapped addresses (no wildcard before
// the last two groups).
bool MappedPrefix(const IPv6Address& address) {
  // Groups 0 to 4 must be 0 and group 5 must be ffff.
  for (size_t i = 0; i < 6; ++i) {
    if (address.group(i).wildcard || address.group(i).value != (i == 5 ? 0xffffu : 0u)) return false;
  }
  return true;
}

// The IPv4 address of an IPv4-mapped address, else nullopt.
std::optional<std::string> MappedIPv4(const IPv6Address& address) {
  if (!MappedPrefix(address)) return std::nullopt;
  // Each 16-bit group holds two octets: c000:0207 gives 192.0.2.7.
  const uint32_t high = address.group(6).value, low = address.group(7).value;
  return std::to_string(high >> 8) + "." + std::to_string(high & 0xff) + "." + std::to_string(low >> 8) + "." +
         std::to_string(low & 0xff);
}

// An IPv6 text with a trailing dotted IPv4 part (::ffff:192.0.2.1) written
// with two hexadecimal groups instead, which the parser reads.
std::string WithoutDottedTail(const std::string& text, const std::string& what) {
  // Called only on text that contains a colon, so rfind finds one.
  const size_t colon = text.rfind(':');
  const std::string tail = text.substr(colon + 1);
  if (auto problem = IPv4Problem(tail)) Refuse(what, text, "the IPv4 part: " + *problem);
  const std::vector<std::string> octets = Split(tail, '.');
  char groups[16];
  std::snprintf(groups, sizeof groups, "%x:%x", std::stoi(octets[0]) * 256 + std::stoi(octets[1]),
                std::stoi(octets[2]) * 256 + std::stoi(octets[3]));
  return text.substr(0, colon + 1) + groups;
}

// True when every "*" group comes after every other group.
bool TrailingWildcards(const std::vector<std::string>& groups) {
  // Once a * is seen, any later group that is not * fails: 192.*.2.* is refused, and 192.0.*.*
  // passes.
  bool wildcard = false;
  for (const std::string& group : groups) {
    if (group == "*") {
      wildcard = true;
    } else if (wildcard) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string CheckedAddress(const std::string& given, const std::string& what) {
  if (given.empty()) Refuse(what, given, "an address is required (IPv4 such as 192.0.2.7, or IPv6)");
  if (given == "(Nil)") Refuse(what, given, "not an address (\"(Nil)\" means \"not given\")");
  std::string text = given;
  // Brackets are removed for the checks, while the messages still quote the text as given.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // Text without a colon is treated as IPv4 and returned unchanged once it passes.
  if (text.find(':') == std::string::npos) {
    if (auto problem = IPv4Problem(text)) Refuse(what, given, "not an IPv4 address: " + *problem);
    return text;
  }
  if (text.find('%') != std::string::npos) {
    Refuse(what, given, "a zone index (\"%...\") is not part of an address; leave it out");
  }
  const std::string hexadecimal = text.find('.') == std::string::npos ? text : WithoutDottedTail(text, what);
  const IPv6Address address(hexadecimal, false, false);
  if (!address.valid()) {
    Refuse(what, given, "not an IPv6 address (8 groups of up to 4 hexadecimal digits separated by \":\", "
                        "one \"::\" for a run of zero groups, e.g. 2001:db8::1)");
  }
  // A mapped address is returned in its IPv4 form, so both spellings of it yield the same text.
  if (auto ipv4 = MappedIPv4(address)) return *ipv4;
  return address.ToString(':');
}

void CheckAccessMask(const std::string& mask, const std::string& what) {
  if (mask.empty() || mask == "(Nil)") {
    Refuse(what, mask, "a mask is required: an address such as 192.0.2.7, or one whose last octets are *, "
                       "such as 192.0.2.*");
  }
  if (mask.find('/') != std::string::npos) {
    Refuse(what, mask, "prefix lengths are not understood: a mask covers whole trailing octets or groups, "
                       "e.g. 192.0.2.* or 2001:0db8:0000:0000:0000:0000:0000:*");
  }
  if (mask.find(':') == std::string::npos) {
    const std::vector<std::string> parts = Split(mask, '.');
    if (parts.size() != 4) {
      Refuse(what, mask, "an IPv4 mask has four parts separated by dots, the last one to three may be *: "
                         "192.0.2.*, 192.0.*.*, 192.*.*.*");
    }
    // This is refused before the trailing-wildcard check, which would otherwise accept *.*.*.*.
    if (parts[0] == "*") Refuse(what, mask, "the first octet cannot be *: no address is ever looked up that way");
    if (!TrailingWildcards(parts)) {
      Refuse(what, mask, "* stands only for whole trailing octets (192.0.2.*, 192.0.*.*), never inside");
    }
    for (const std::string& part : parts) {
      if (part == "*") continue;
      if (auto problem = OctetProblem(part)) Refuse(what, mask, *problem);
    }
    return;
  }
  // IPv6: exactly the text form the library expands an address into.
  const IPv6Address parsed(mask, true, false);
  // Any dot in an IPv6 mask is refused here, as is a mask that parses with the mapped prefix.
  if (mask.find('.') != std::string::npos || (parsed.valid() && MappedPrefix(parsed))) {
    Refuse(what, mask, "IPv4-mapped addresses (::ffff:192.0.2.1) are looked up as IPv4 addresses: write an "
                       "IPv4 mask such as 192.0.2.*");
  }
  const std::string expected = parsed.valid() ? parsed.ToString(':') : std::string();
  // The mask is accepted only when it is, character for character, what the parser prints for it,
  // and when its wildcards are all trailing.
  if (expected == mask && TrailingWildcards(Split(mask, ':'))) return;
  std::string reason = "an IPv6 mask must be in the full form: 8 groups of 4 lower-case hexadecimal digits, "
                       "the last ones may be * (2001:0db8:0000:0000:0000:0000:0000:*)";
  // When the parser's printed form would itself pass, the message suggests it.
  if (!expected.empty() && TrailingWildcards(Split(expected, ':'))) reason += "; write " + expected;
  Refuse(what, mask, reason);
}

}  // namespace tallowmere::host
