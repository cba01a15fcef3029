// The export table of libsmtpprov: each export checks its arguments and runs
// its record family's operation. Enumeration positions are per table and per
// thread (thread slots, 0 in every new thread), so enumerations in different
// threads never disturb each other.
#include "platform/thread_slot.h"
#include "provider/lifecycle.h"
#include "provider/logging.h"
#include "provider/settings.h"
#include "smtpprov/smtp_families.h"
#include "stores/export_guard.h"
#include "stores/record_family.h"
#include "tallowmere/smtpprov.h"


namespace {

using tallowmere::smtpprov::kAccessFamily;
using tallowmere::smtpprov::kBlacklistFamily;
using tallowmere::smtpprov::kDomainFamily;
using tallowmere::stores::FamilySpec;
using tallowmere::stores::GuardExport;

using tallowmere::platform::ThreadSlot;

// Each per-thread slot holds the position of its table's enumeration in this thread. Every new
// thread starts it at 0, FindFirst sets it back to 0, and a successful FindNext replaces it with
// the value RunFindNext reports.
ThreadSlot gAccessPosition;
ThreadSlot gBlacklistPosition;
ThreadSlot gDomainPosition;

// Load: the provider core, then the three slots in the order the library has
// always allocated them (access rules, blacklist, domains); without a slot
// the library cannot keep its enumerations, and the load fails.
bool OnLoad() {
  // ProviderLoad's result is not looked at. Whether the load succeeds depends only on the slots,
  // and && stops allocating at the first slot that fails.
  tallowmere::provider::ProviderLoad(tallowmere::provider::kSmtpConnectorKey);
  return gAccessPosition.Allocate() && gBlacklistPosition.Allocate() && gDomainPosition.Allocate();
}

void OnUnload() {
  tallowmere::provider::ProviderUnload();
  gAccessPosition.Free();
  gBlacklistPosition.Free();
  gDomainPosition.Free();
}

// Because every slot starts at 0 here, a FindNext in a thread that never called FindFirst starts
// at position 0.
void OnThreadStart() {
  gAccessPosition.Set(0);
  gBlacklistPosition.Set(0);
  gDomainPosition.Set(0);
}

// Only a result of 1 moves the position to found. Any other result leaves it unchanged, so the
// next call starts from the same position.
int32_t FindNext(const FamilySpec& family, ThreadSlot& position, void* record) {
  int32_t found = 0;
  const int32_t result = tallowmere::stores::RunFindNext(family, record, position.Get(), &found);
  if (result == 1) position.Set(found);
  return result;
}

}  // namespace

// This library supplies a per-thread callback, so it declares its entry here with OnThreadStart as
// the third argument.
TALLOWMERE_LIBRARY_ENTRY(OnLoad, OnUnload, OnThreadStart)

extern "C" {

// The record pointer is the argument check handed to GuardExport. The same pattern, with the
// family spec as the only difference, repeats for each table below.
int32_t SMTPDomainAdd(const SMTPDomainRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunAdd(kDomainFamily, record); });
}
int32_t SMTPDomainGet(SMTPDomainRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunGet(kDomainFamily, record); });
}
// Edit needs both records, so both pointers are checked as one condition.
int32_t SMTPDomainEdit(const SMTPDomainRecord* match, const SMTPDomainRecord* values) {
  return GuardExport(0, match && values,
                     [&] { return tallowmere::stores::RunEdit(kDomainFamily, match, values); });
}
int32_t SMTPDomainRemove(const SMTPDomainRecord* match) {
  return GuardExport(0, match, [&] { return tallowmere::stores::RunRemove(kDomainFamily, match); });
}
// FindFirst resets only this thread's domain position and then takes one FindNext step, so it is
// FindNext from the start. Other threads' enumerations are not affected.
int32_t SMTPDomainFindFirst(SMTPDomainRecord* record) {
  return GuardExport(0, record, [&] {
    gDomainPosition.Set(0);
    return FindNext(kDomainFamily, gDomainPosition, record);
  });
}
int32_t SMTPDomainFindNext(SMTPDomainRecord* record) {
  return GuardExport(0, record, [&] { return FindNext(kDomainFamily, gDomainPosition, record); });
}

int32_t SMTPAccessAdd(const SMTPAccessRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunAdd(kAccessFamily, record); });
}
int32_t SMTPAccessGet(SMTPAccessRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunGet(kAccessFamily, record); });
}
int32_t SMTPAccessEdit(const SMTPAccessRecord* match, const SMTPAccessRecord* values) {
  return GuardExport(0, match && values,
                     [&] { return tallowmere::stores::RunEdit(kAccessFamily, match, values); });
}
int32_t SMTPAccessRemove(const SMTPAccessRecord* match) {
  return GuardExport(0, match, [&] { return tallowmere::stores::RunRemove(kAccessFamily, match); });
}
int32_t SMTPAccessFindFirst(SMTPAccessRecord* record) {
  return GuardExport(0, record, [&] {
    gAccessPosition.Set(0);
    return FindNext(kAccessFamily, gAccessPosition, record);
  });
}
int32_t SMTPAccessFindNext(SMTPAccessRecord* record) {
  return GuardExport(0, record, [&] { return FindNext(kAccessFamily, gAccessPosition, record); });
}

int32_t SMTPBlacklistAdd(const SMTPBlacklistRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunAdd(kBlacklistFamily, record); });
}
int32_t SMTPBlacklistGet(SMTPBlacklistRecord* record) {
  return GuardExport(0, record, [&] { return tallowmere::stores::RunGet(kBlacklistFamily, record); });
}
int32_t SMTPBlacklistEdit(const SMTPBlacklistRecord* match, const SMTPBlacklistRecord* values) {
  return GuardExport(0, match && values,
                     [&] { return tallowmere::stores::RunEdit(kBlacklistFamily, match, values); });
}
int32_t SMTPBlacklistRemove(const SMTPBlacklistRecord* match) {
  return GuardExport(0, match, [&] { return tallowmere::stores::RunRemove(kBlacklistFamily, match); });
}
int32_t SMTPBlacklistFindFirst(SMTPBlacklistRecord* record) {
  return GuardExport(0, record, [&] {
    gBlacklistPosition.Set(0);
    return FindNext(kBlacklistFamily, gBlacklistPosition, record);
  });
}
int32_t SMTPBlacklistFindNext(SMTPBlacklistRecord* record) {
  return GuardExport(0, record, [&] { return FindNext(kBlacklistFamily, gBlacklistPosition, record); });
}

// The check is always true, so a null callback still reaches the provider function. That function
// returns 2 for null and 0 when a callback is already registered.
int32_t SetLoggingFunction(int32_t ctx1, TallowmereLoggingCallback callback, int32_t ctx2, int32_t ctx3) {
  return GuardExport(0, true, [&] { return tallowmere::provider::SetLoggingFunction(ctx1, callback, ctx2, ctx3); });
}
// Both return 1 and do nothing; setup and teardown run in OnLoad and OnUnload.
int32_t Initialize(void) { return 1; }
int32_t UnInitialize(void) { return 1; }

}  // extern "C"
