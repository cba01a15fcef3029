// The unixODBC side of a provider's connection, checked by `tallowmere
// doctor` before it connects: the registered driver's Threading level (a
// connection shared by the host's threads needs 2), and for SQLite the
// database file (missing, or not writable). Not thread-safe (reads the
// unixODBC configuration files). Findings go into the report.
#pragma once

#include <cstdint>

#include "provider/settings.h"
#include "tools/tallowmere/doctor_report.h"

namespace tallowmere::host {

// Returns false when connecting must not be tried: the SQLite driver would
// create a missing database file, empty, where the libraries then fail.
bool CheckOdbcSetup(DoctorReport& report, const provider::ProviderSettings& settings, int32_t connectionMode);

}  // namespace tallowmere::host
