// Load and unload of a provider library. Each library calls these from its
// entry point (platform/library_entry.h; TALLOWMERE_PROVIDER_LIFECYCLE
// defines it for a library with nothing else to do there). Load reads the
// settings and sets up the environment (and, in shared mode, the
// connection); it never fails because of configuration or the database.
// Unload closes everything and swallows any fault.
#pragma once

#include "platform/library_entry.h"

namespace tallowmere::provider {

// LoadProviderSettings(connectorKey) then InitializeEnvironment. Returns 1.
int ProviderLoad(const char* connectorKey);
// CloseEnvironment; never throws.
void ProviderUnload();

}  // namespace tallowmere::provider

// Defines the library's entry point: ProviderLoad at load, ProviderUnload at
// unload, nothing per thread.
#define TALLOWMERE_PROVIDER_LIFECYCLE(connectorKey)                                   \
  static bool TallowmereProviderOnLoad() {                                            \
    ::tallowmere::provider::ProviderLoad(connectorKey);                               \
    return true;                                                                      \
  }                                                                                   \
  static void TallowmereProviderOnUnload() { ::tallowmere::provider::ProviderUnload(); } \
  TALLOWMERE_LIBRARY_ENTRY(TallowmereProviderOnLoad, TallowmereProviderOnUnload, nullptr)
