/*
 * Describes five store record families as tables of field descriptors, each built from the offset
 * and size of a member of the library's public record struct, and reads and writes those fields in
 * a raw byte buffer of the family's record size. A caller takes a family from StoreFamilies,
 * builds a StoreRecord over it, then calls SetNotGiven before setting the fields it wants, so
 * untouched fields read back as not given. Texts are kept NUL-terminated within their width.
 * Integers are copied as four bytes with memcpy, so a field's alignment inside the buffer does not
 * matter.
 */
#include "tools/tallowmere/store_records.h"

#include <cstring>

#include "tallowmere/listprov.h"
#include "tallowmere/smtpprov.h"

namespace tallowmere::host {

// Fields the library matches on (M) and fields it only stores (S).
#define TEXT(Record, name) StoreField{#name, offsetof(Record, name), sizeof(Record::name), true, true}
#define INT(Record, name) StoreField{#name, offsetof(Record, name), sizeof(Record::name), false, true}
#define TEXT_S(Record, name) StoreField{#name, offsetof(Record, name), sizeof(Record::name), true, false}
#define INT_S(Record, name) StoreField{#name, offsetof(Record, name), sizeof(Record::name), false, false}

// The #name stringizing makes each descriptor's name equal to the struct member name. The two
// booleans are text and match in that order. The function-local static is built once, on first
// call, with thread-safe initialisation. It is returned by reference, so StoreField and
// StoreFamily references held by callers stay valid for the whole run.
const std::vector<StoreFamily>& StoreFamilies() {
  static const std::vector<StoreFamily> families = {
      {"lists", "Mailing lists (table LIST, liblistprov)", "listprov", "List", sizeof(ListRecord),
       {TEXT(ListRecord, ListName), TEXT(ListRecord, AccountName), INT(ListRecord, ListType),
        TEXT(ListRecord, ModeratorAddress), INT(ListRecord, Status), TEXT(ListRecord, Description),
        INT(ListRecord, HeaderAnnotationStatus), TEXT(ListRecord, HeaderAnnotation),
        INT(ListRecord, FooterAnnotationStatus), TEXT(ListRecord, FooterAnnotation), TEXT(ListRecord, ListAddress),
        INT_S(ListRecord, SubscribeMessageFileStatus), TEXT_S(ListRecord, SubscribeMessageFile),
        INT_S(ListRecord, UnsubscribeMessageFileStatus), TEXT_S(ListRecord, UnsubscribeMessageFile),
        INT_S(ListRecord, SubjectSuffixStatus), TEXT_S(ListRecord, SubjectSuffix),
        INT_S(ListRecord, SubjectPrefixStatus), TEXT_S(ListRecord, SubjectPrefix), TEXT_S(ListRecord, Owner), INT_S(ListRecord, HelpMessageFileStatus),
        TEXT_S(ListRecord, HelpMessageFile), INT_S(ListRecord, RemovalMessageFileStatus),
        TEXT_S(ListRecord, RemovalMessageFile), INT_S(ListRecord, ReplyToMode), INT_S(ListRecord, MaxMessageSize),
        INT_S(ListRecord, PostingMode), INT_S(ListRecord, SubScriptionMode), INT_S(ListRecord, AuthenticationMode),
        TEXT_S(ListRecord, Password), INT_S(ListRecord, DigestMode), TEXT_S(ListRecord, DigestMailbox),
        INT_S(ListRecord, DigestAnnotationMode), INT_S(ListRecord, DigestAttachmentMode),
        INT_S(ListRecord, DigestMessageSeparationMode), INT_S(ListRecord, DigestSchedulingStatus),
        INT_S(ListRecord, DigestSchedulingMode), INT_S(ListRecord, DigestSchedulingInterval),
        INT_S(ListRecord, FromAddressMode)}},
      {"members", "Members of mailing lists (table LIST_MEMBER, liblistprov)", "listprov", "ListMember",
       sizeof(ListMemberRecord),
       {TEXT(ListMemberRecord, Address), TEXT(ListMemberRecord, Postoffice), TEXT(ListMemberRecord, Mailbox)}},
      {"domains", "SMTP domains (table DOMAIN, libsmtpprov)", "smtpprov", "SMTPDomain", sizeof(SMTPDomainRecord),
       {TEXT(SMTPDomainRecord, DomainName), INT(SMTPDomainRecord, Status), INT(SMTPDomainRecord, RedirectionStatus),
        TEXT(SMTPDomainRecord, RedirectionHosts), TEXT(SMTPDomainRecord, Account), INT_S(SMTPDomainRecord, RetainMode),
        INT_S(SMTPDomainRecord, PollForMessages), TEXT_S(SMTPDomainRecord, UpStreamHost),
        INT_S(SMTPDomainRecord, PollInterval), INT_S(SMTPDomainRecord, AliasMode),
        TEXT_S(SMTPDomainRecord, AliasValue)}},
      {"access", "SMTP access rules by address mask (table SMTP_ACCESS, libsmtpprov)", "smtpprov", "SMTPAccess",
       sizeof(SMTPAccessRecord),
       {INT(SMTPAccessRecord, Mode), TEXT(SMTPAccessRecord, AddressMask), INT(SMTPAccessRecord, Status),
        TEXT(SMTPAccessRecord, Account), TEXT(SMTPAccessRecord, AccessRight)}},
      {"blacklist", "SMTP domain blacklist (table SMTP_BLACKLIST, libsmtpprov)", "smtpprov", "SMTPBlacklist",
       sizeof(SMTPBlacklistRecord),
       {TEXT(SMTPBlacklistRecord, TargetDomainName), TEXT(SMTPBlacklistRecord, BannedDomainName),
        INT(SMTPBlacklistRecord, Status), TEXT(SMTPBlacklistRecord, Account)}},
  };
  return families;
}

#undef TEXT
#undef INT
#undef TEXT_S
#undef INT_S

// Zeroing the whole buffer first empties every text field and any padding between fields; only
// integers are then overwritten with -1. For "members", all three fields are texts, so the buffer
// stays all zeros.
void StoreRecord::SetNotGiven() {
  std::fill(bytes_.begin(), bytes_.end(), '\0');
  for (const StoreField& field : family_->fields) {
    if (!field.text) SetInteger(field, -1);
  }
}

void StoreRecord::SetText(const StoreField& field, const std::string& value) {
  char* target = bytes_.data() + field.offset;
  // The whole field is cleared before the copy so that a value shorter than the previous one
  // leaves no old bytes behind.
  std::memset(target, 0, field.width);
  // At most width - 1 bytes are copied, so the last byte stays NUL. With a width of 65, a
  // 100-character value is cut to its first 64 characters.
  std::memcpy(target, value.data(), std::min(value.size(), field.width - 1));
}

void StoreRecord::SetInteger(const StoreField& field, int32_t value) {
  // Writes exactly four bytes at the field's offset, which relies on integer fields being four
  // bytes wide.
  std::memcpy(bytes_.data() + field.offset, &value, sizeof value);
}

std::string StoreRecord::Text(const StoreField& field) const {
  const char* text = bytes_.data() + field.offset;
  // strnlen is bounded by width - 1, so a field whose bytes hold no NUL still yields at most width
  // - 1 characters and never reads into the next field.
  return std::string(text, strnlen(text, field.width - 1));
}

int32_t StoreRecord::Integer(const StoreField& field) const {
  int32_t value;
  std::memcpy(&value, bytes_.data() + field.offset, sizeof value);
  return value;
}

bool StoreRecord::NotGiven(const StoreField& field) const {
  if (!field.text) return Integer(field) == -1;
  const std::string text = Text(field);
  // "(Nil)" is compared exactly and case-sensitively; "(nil)" counts as a given value.
  return text.empty() || text == "(Nil)";
}

}  // namespace tallowmere::host
