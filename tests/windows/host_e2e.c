/* A C host on Windows: loads the three DLLs with LoadLibraryA, registers a
 * logging callback, and uses every part end to end, as the mail server's
 * services do. The registry (imported by host_e2e_test.sh with regedit) names
 * the mail root and the database. Prints "N passed, N failed".
 *
 *   host_e2e.exe DLL_DIR MAIL_ROOT LOG_DIR shared|per-call
 *
 * The last argument is the connection mode the registry sets: per-call
 * connections log their opening and closing lines to the callback.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tallowmere/listprov.h"
#include "tallowmere/smtpprov.h"
#include "tallowmere/statslog.h"

/* Tallied by CHECK for the whole run; main prints both counts and exits with 1 if any check
   failed. */
static int passed = 0, failed = 0;
/* A failed check does not stop the code that follows, so callers add explicit returns wherever a
   NULL would crash the next call. */
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (cond) {                                                          \
      ++passed;                                                          \
    } else {                                                             \
      ++failed;                                                          \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                    \
  } while (0)

/* Joins dir and name with a backslash; on failure it prints the error code and returns NULL, which
   callers check. */
static HMODULE Load(const char *dir, const char *name) {
  char path[MAX_PATH];
  HMODULE module;
  snprintf(path, sizeof path, "%s\\%s", dir, name);
  module = LoadLibraryA(path);
  if (module == NULL) fprintf(stderr, "LoadLibrary %s: error %lu\n", path, GetLastError());
  return module;
}

/* GetProcAddress through void*, so that -Wextra sees no cast between
 * incompatible function types. */
#define BIND(module, variable, name) (*(void **)&(variable) = (void *)GetProcAddress(module, name))

/* Any readable attributes count, so a directory exists just as a file does. */
static int Exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

/* Incremented with an interlocked operation by Logger and read by Lists in per-call mode. */
static volatile LONG logged = 0;
/* Counts only calls that carry back the context values 11, 22 and 33 that Lists passes to
   SetLoggingFunction, a level from 8 to 10, and text starting with the 10-character prefix
   "TW-IXXXX: ". It returns 0 in every case. */
static int32_t Logger(int32_t c1, int32_t c2, int32_t c3, int32_t level, const char *text) {
  if (c1 == 11 && c2 == 22 && c3 == 33 && level >= 8 && level <= 10 && strncmp(text, "TW-IXXXX: ", 10) == 0) {
    InterlockedIncrement(&logged);
  }
  return 0;
}

/* Exercises statslog.dll in order: it sets two day values, reads one back, summarises the month,
   turns a sample log into statistics, then purges by date and purges everything. */
static void Statistics(const char *dir, const char *mailRoot, const char *logDir) {
  HMODULE lib = Load(dir, "statslog.dll");
  int32_t (*set)(const char *, int32_t, const char *, const char *, const char *, char *, const char *);
  int32_t (*get)(const char *, int32_t, const char *, const char *, const char *, const char *, char *, int32_t);
  int32_t (*getFlag)(const char *, int32_t, const char *, const char *, const char *, const char *, char *, int32_t);
  int32_t (*summary)(const char *, int32_t, const char *, const char *, const char *, int32_t, const char *, int32_t);
  int32_t (*process)(const char *, int32_t, char *, const int32_t *);
  int32_t (*purgeBefore)(const char *);
  int32_t (*purgeAll)(void);
  /* set takes key as a writable char*, so key is refilled from a literal before each call. */
  char key[32], value[256], path[MAX_PATH], definition[2048], result[512];
  int32_t resultSize = sizeof result;

  CHECK(lib != NULL);
  if (lib == NULL) return;
  BIND(lib, set, "SetStatsString");
  BIND(lib, get, "GetStatsString");
  BIND(lib, getFlag, "GetStatsStatusString");
  BIND(lib, summary, "GeneratePeriodSummary");
  BIND(lib, process, "ProcessDelimitedLogFile");
  BIND(lib, purgeBefore, "PurgeStatsCacheBeforeDate");
  BIND(lib, purgeAll, "PurgeEntireStatsCache");
  /* Every export must bind; if any is missing, the rest of the group is skipped. */
  CHECK(set && get && getFlag && summary && process && purgeBefore && purgeAll);
  if (!(set && get && getFlag && summary && process && purgeBefore && purgeAll)) return;

  /* Values land in INI files under the mail root the registry names. */
  strcpy(key, "Messages");
  CHECK(set("MX1", 0, NULL, "D2026M11D05", "SMTP", key, "42") == 1);
  strcpy(key, "Messages");
  CHECK(set("MX1", 0, NULL, "D2026M11D06", "SMTP", key, "8") == 1);
  /* get takes the schema before the period, the reverse of set's order. */
  CHECK(get("MX1", 0, NULL, "SMTP", "D2026M11D05", "Messages", value, sizeof value) == 1);
  CHECK(strcmp(value, "42") == 0);
  snprintf(path, sizeof path, "%s\\System\\STATSROOT\\Servers\\MX1\\D2026M11D05.INI", mailRoot);
  CHECK(Exists(path));

  /* The month summary adds the days up and flags the month. */
  CHECK(summary("MX1", 0, NULL, "SMTP", "D2026M11", 0, "", 0) != 0);
  /* The month value is the sum of the two days, 42 + 8 = 50, written with six decimals. */
  CHECK(get("MX1", 0, NULL, "SMTP", "D2026M11", "Messages", value, sizeof value) == 1);
  CHECK(strcmp(value, "50.000000") == 0);

  /* A day of the sample log is turned into statistics. */
  snprintf(definition, sizeof definition,
           "<REPORT><FILENAME>%s\\ex131127.log</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD>"
           "<LOGSCHEMA>SMTP</LOGSCHEMA><MINVERSION>1.0</MINVERSION><GROUP>cs-username</GROUP>"
           "<FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(sc-bytes cs-bytes)</FIELD></REPORT>",
           logDir);
  result[0] = '\0';
  /* process returns 0 on success, unlike the 1 returned by set and get, and result must not
     contain "FAILURE". */
  CHECK(process(definition, 0, result, &resultSize) == 0);
  CHECK(strstr(result, "FAILURE") == NULL);
  /* cs-username groups the log's rows by user; the expected sums come from ex131127.log in
     LOG_DIR. */
  CHECK(get("MX1", 0, NULL, "SMTP", "D2013M11D27", "user0@example.com", value, sizeof value) == 1);
  CHECK(strcmp(value, "18.000000,281780.000000") == 0);
  CHECK(getFlag("MX1", 0, NULL, "SMTP", "D2013M11D27", "State", value, sizeof value) == 1);
  CHECK(strcmp(value, "[COMPLETE]") == 0);

  /* The purges: days up to the date, then everything. */
  CHECK(purgeBefore("D2026M11D05") == 1);
  CHECK(!Exists(path));
  snprintf(path, sizeof path, "%s\\System\\STATSROOT\\Servers\\MX1\\D2026M11D06.INI", mailRoot);
  CHECK(Exists(path));
  /* The whole STATSROOT tree goes, but its parent System directory stays. */
  CHECK(purgeAll() == 1);
  snprintf(path, sizeof path, "%s\\System\\STATSROOT", mailRoot);
  CHECK(!Exists(path));
  snprintf(path, sizeof path, "%s\\System", mailRoot);
  CHECK(Exists(path));
  CHECK(FreeLibrary(lib));
}

/* Exercises listprov.dll: it registers the logger, adds, finds and enumerates a list, adds,
   enumerates and removes members, and then removes the list. */
static void Lists(const char *dir, int perCall) {
  HMODULE lib = Load(dir, "listprov.dll");
  int32_t (*setLogging)(int32_t, TallowmereLoggingCallback, int32_t, int32_t);
  int32_t (*add)(const ListRecord *), (*get)(ListRecord *), (*first)(ListRecord *), (*removeList)(const ListRecord *);
  int32_t (*memberAdd)(const ListMemberRecord *), (*memberGet)(ListMemberRecord *);
  int32_t (*memberFirst)(ListMemberRecord *), (*memberNext)(ListMemberRecord *);
  int32_t (*memberRemove)(const ListMemberRecord *);
  static ListRecord list, query;
  ListMemberRecord member, found;
  int members = 0;

  CHECK(lib != NULL);
  if (lib == NULL) return;
  BIND(lib, setLogging, "SetLoggingFunction");
  BIND(lib, add, "ListAdd");
  BIND(lib, get, "ListGet");
  BIND(lib, first, "ListFindFirst");
  BIND(lib, removeList, "ListRemove");
  BIND(lib, memberAdd, "ListMemberAdd");
  BIND(lib, memberGet, "ListMemberGet");
  BIND(lib, memberFirst, "ListMemberFindFirst");
  BIND(lib, memberNext, "ListMemberFindNext");
  BIND(lib, memberRemove, "ListMemberRemove");
  /* Ordinal 13 must resolve to the same export as the name. */
  CHECK(GetProcAddress(lib, MAKEINTRESOURCEA(13)) == GetProcAddress(lib, "SetLoggingFunction"));
  /* The first registration returns 1, and repeating it with the same arguments returns 0. */
  CHECK(setLogging(11, Logger, 22, 33) == 1);
  CHECK(setLogging(11, Logger, 22, 33) == 0);

  memset(&list, 0, sizeof list);
  strcpy(list.ListName, "staff");
  strcpy(list.AccountName, "example.com");
  strcpy(list.Description, "All staff");
  CHECK(add(&list) == 1);
  memset(&query, 0, sizeof query);
  strcpy(query.ListName, "staff");
  /* Every lookup starts from a copy of query, in which only ListName and these numeric fields at
     -1 are set. */
  query.ListType = query.Status = query.HeaderAnnotationStatus = query.FooterAnnotationStatus = -1;
  query.SubscribeMessageFileStatus = query.UnsubscribeMessageFileStatus = query.SubjectSuffixStatus = -1;
  query.SubjectPrefixStatus = query.HelpMessageFileStatus = query.RemovalMessageFileStatus = -1;
  query.ReplyToMode = query.MaxMessageSize = query.PostingMode = query.SubScriptionMode = -1;
  query.AuthenticationMode = query.DigestMode = query.DigestAnnotationMode = query.DigestAttachmentMode = -1;
  query.DigestMessageSeparationMode = query.DigestSchedulingStatus = query.DigestSchedulingMode = -1;
  query.DigestSchedulingInterval = query.FromAddressMode = -1;
  list = query;
  CHECK(get(&list) == 1);
  CHECK(strcmp(list.Description, "All staff") == 0);
  list = query;
  /* With ListName empty, FindFirst must return "staff", the only list added. */
  list.ListName[0] = '\0';
  CHECK(first(&list) == 1);
  CHECK(strcmp(list.ListName, "staff") == 0);

  memset(&member, 0, sizeof member);
  strcpy(member.Address, "ann@example.com");
  strcpy(member.Postoffice, "example.com");
  strcpy(member.Mailbox, "staff");
  CHECK(memberAdd(&member) == 1);
  strcpy(member.Address, "bob@example.com");
  CHECK(memberAdd(&member) == 1);
  memset(&found, 0, sizeof found);
  strcpy(found.Address, "bob@example.com");
  CHECK(memberGet(&found) == 1);
  CHECK(strcmp(found.Mailbox, "staff") == 0);
  memset(&found, 0, sizeof found);
  strcpy(found.Mailbox, "staff");
  /* Each call gets a freshly cleared record with only Mailbox set. members < 10 bounds the loop,
     and exactly two members are expected. */
  if (memberFirst(&found) == 1) {
    ++members;
    memset(&found, 0, sizeof found);
    strcpy(found.Mailbox, "staff");
    while (memberNext(&found) == 1 && members < 10) {
      ++members;
      memset(&found, 0, sizeof found);
      strcpy(found.Mailbox, "staff");
    }
  }
  CHECK(members == 2);
  memset(&found, 0, sizeof found);
  strcpy(found.Mailbox, "staff");
  /* Removal is called with only Mailbox set; afterwards ann must no longer be found. */
  CHECK(memberRemove(&found) == 1);
  memset(&found, 0, sizeof found);
  strcpy(found.Address, "ann@example.com");
  CHECK(memberGet(&found) == 0);
  /* The list is removed through query, and a later get must return 0. */
  CHECK(removeList(&query) == 1);
  list = query;
  CHECK(get(&list) == 0);
  if (perCall) CHECK(logged >= 12); /* an open and a close line per operation */
  CHECK(FreeLibrary(lib));
}

/* Global so that NextInNewThread calls the same export that Smtp binds. */
typedef int32_t (*DomainFind)(SMTPDomainRecord *);
static DomainFind domainNext;
/* Written by the new thread and read by Smtp only after WaitForSingleObject returns; it stays
   empty if FindNext fails, so the later comparison fails. */
static char threadDomain[512];

/* A thread started after the load begins its enumerations at position 0. */
static DWORD WINAPI NextInNewThread(void *unused) {
  static SMTPDomainRecord record;
  (void)unused;
  memset(&record, 0, sizeof record);
  /* The same fields at -1 as the match template in Smtp. */
  record.Status = record.RedirectionStatus = record.RetainMode = record.PollForMessages = -1;
  record.PollInterval = record.AliasMode = -1;
  threadDomain[0] = '\0';
  if (domainNext(&record) == 1) strcpy(threadDomain, record.DomainName);
  return 0;
}

/* Exercises smtpprov.dll: initialisation, domains with a per-thread enumeration position, access
   rules matched by address mask, and blacklist entries. */
static void Smtp(const char *dir) {
  HMODULE lib = Load(dir, "smtpprov.dll");
  int32_t (*initialize)(void), (*uninitialize)(void);
  int32_t (*domainAdd)(const SMTPDomainRecord *), (*domainGet)(SMTPDomainRecord *);
  int32_t (*domainRemove)(const SMTPDomainRecord *);
  DomainFind domainFirst;
  int32_t (*accessAdd)(const SMTPAccessRecord *), (*accessFirst)(SMTPAccessRecord *);
  int32_t (*accessRemove)(const SMTPAccessRecord *);
  int32_t (*blackAdd)(const SMTPBlacklistRecord *), (*blackGet)(SMTPBlacklistRecord *);
  int32_t (*blackFirst)(SMTPBlacklistRecord *), (*blackRemove)(const SMTPBlacklistRecord *);
  static SMTPDomainRecord domain, match;
  SMTPAccessRecord rule;
  SMTPBlacklistRecord entry;
  char first[512];
  HANDLE thread;

  CHECK(lib != NULL);
  if (lib == NULL) return;
  BIND(lib, initialize, "Initialize");
  BIND(lib, uninitialize, "UnInitialize");
  BIND(lib, domainAdd, "SMTPDomainAdd");
  BIND(lib, domainGet, "SMTPDomainGet");
  BIND(lib, domainRemove, "SMTPDomainRemove");
  BIND(lib, domainFirst, "SMTPDomainFindFirst");
  BIND(lib, domainNext, "SMTPDomainFindNext");
  BIND(lib, accessAdd, "SMTPAccessAdd");
  BIND(lib, accessFirst, "SMTPAccessFindFirst");
  BIND(lib, accessRemove, "SMTPAccessRemove");
  BIND(lib, blackAdd, "SMTPBlacklistAdd");
  BIND(lib, blackGet, "SMTPBlacklistGet");
  BIND(lib, blackFirst, "SMTPBlacklistFindFirst");
  BIND(lib, blackRemove, "SMTPBlacklistRemove");
  /* Ordinal 20 must resolve to Initialize. */
  CHECK(GetProcAddress(lib, MAKEINTRESOURCEA(20)) == (FARPROC)(void *)initialize);
  /* && stops at a failed Initialize, so UnInitialize runs only after Initialize returns 1. */
  CHECK(initialize() == 1 && uninitialize() == 1);

  memset(&match, 0, sizeof match);
  match.Status = match.RedirectionStatus = match.RetainMode = match.PollForMessages = -1;
  match.PollInterval = match.AliasMode = -1;
  /* Two domains are added under the account acme; match then serves as the template for each
     lookup. */
  memset(&domain, 0, sizeof domain);
  strcpy(domain.DomainName, "a.example");
  strcpy(domain.Account, "acme");
  CHECK(domainAdd(&domain) == 1);
  strcpy(domain.DomainName, "b.example");
  CHECK(domainAdd(&domain) == 1);
  domain = match;
  strcpy(domain.DomainName, "b.example");
  CHECK(domainGet(&domain) == 1);
  CHECK(strcmp(domain.Account, "acme") == 0);
  domain = match;
  /* The first domain is saved so the new thread's result can be compared with it. */
  CHECK(domainFirst(&domain) == 1);
  strcpy(first, domain.DomainName);
  domain = match;
  CHECK(domainNext(&domain) == 1);
  CHECK(strcmp(domain.DomainName, first) != 0);
  /* This thread is at its second row; a new thread starts from the first. */
  thread = CreateThread(NULL, 0, NextInNewThread, NULL, 0, NULL);
  CHECK(thread != NULL);
  if (thread != NULL) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CHECK(strcmp(threadDomain, first) == 0);
  domain = match;
  /* Only two domains exist and this thread has already read both, so FindNext returns 0. */
  CHECK(domainNext(&domain) == 0); /* this thread's position is its own */
  domain = match;
  /* Removal is called with the match template alone, with no domain name set, and must return 1. */
  CHECK(domainRemove(&domain) == 1);

  memset(&rule, 0, sizeof rule);
  rule.Mode = 1;
  strcpy(rule.AddressMask, "192.0.2.*");
  strcpy(rule.AccessRight, "deny");
  CHECK(accessAdd(&rule) == 1);
  memset(&rule, 0, sizeof rule);
  rule.Mode = 1;
  rule.Status = -1;
  strcpy(rule.AddressMask, "192.0.2.7");
  CHECK(accessFirst(&rule) == 1);
  CHECK(strcmp(rule.AddressMask, "192.0.2.*") == 0 && strcmp(rule.AccessRight, "deny") == 0);
  memset(&rule, 0, sizeof rule);
  /* Removal uses Mode -1 together with the mask. */
  rule.Mode = -1;
  rule.Status = -1;
  strcpy(rule.AddressMask, "192.0.2.*");
  CHECK(accessRemove(&rule) == 1);

  memset(&entry, 0, sizeof entry);
  strcpy(entry.TargetDomainName, "example.com");
  strcpy(entry.BannedDomainName, "spam.example");
  CHECK(blackAdd(&entry) == 1);
  /* The entry is looked up by its banned domain alone and removed by its target domain, after
     which FindFirst must find nothing. */
  memset(&entry, 0, sizeof entry);
  entry.Status = -1;
  strcpy(entry.BannedDomainName, "spam.example");
  CHECK(blackGet(&entry) == 1);
  CHECK(strcmp(entry.TargetDomainName, "example.com") == 0);
  memset(&entry, 0, sizeof entry);
  entry.Status = -1;
  CHECK(blackFirst(&entry) == 1);
  memset(&entry, 0, sizeof entry);
  entry.Status = -1;
  strcpy(entry.TargetDomainName, "example.com");
  CHECK(blackRemove(&entry) == 1);
  memset(&entry, 0, sizeof entry);
  entry.Status = -1;
  CHECK(blackFirst(&entry) == 0);
  CHECK(FreeLibrary(lib));
}

/* Needs exactly four arguments, otherwise it exits with 2. Per-call mode is on only for the exact
   text "per-call", and the three groups run in a fixed order. */
int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: host_e2e DLL_DIR MAIL_ROOT LOG_DIR shared|per-call\n");
    return 2;
  }
  Statistics(argv[1], argv[2], argv[3]);
  Lists(argv[1], strcmp(argv[4], "per-call") == 0);
  Smtp(argv[1]);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
