// Addresses and address masks of the SMTP access rules as an administrator
// types them, checked before they reach libsmtpprov (which stores whatever
// a host sends). Pure functions, thread-safe. Each throws HostError with
// exit code 2 and a message saying what is wrong and which form is expected.
#pragma once

#include <string>

namespace tallowmere::host {

// An IPv4 or IPv6 address in the form the library expands into masks:
// IPv4 as four decimal octets without leading zeros (192.0.2.7), IPv6 in
// the full form of 8 groups of 4 lower-case digits. Accepts "[2001:db8::1]"
// and compressed IPv6; an IPv4-mapped IPv6 address (::ffff:192.0.2.1)
// becomes its IPv4 address. `what` names the value in messages.
std::string CheckedAddress(const std::string& text, const std::string& what);

// Refuses an access-rule mask that no address can ever match: IPv4 as four
// parts, the last one to three of which may be "*" (192.0.2.*), IPv6 in the
// full form with a trailing run of "*" groups (2001:0db8:0000:…:*). Prefix
// lengths (/24), "*" inside, IPv6 not in the full form and IPv4-mapped IPv6
// masks are refused with the form to write instead.
void CheckAccessMask(const std::string& mask, const std::string& what);

}  // namespace tallowmere::host
