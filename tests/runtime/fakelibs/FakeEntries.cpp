// A stand-in library that exports the names of one entry-point list as empty functions. The build
// renames an entry (a -D name=other_name definition) to leave it out of the exports.
#include "runtime/FFEntries.h"

#define FAKE_ENTRY(name)                                                                                     \
    extern "C" __attribute__((visibility("default"))) void name() {}

FAKE_ENTRIES(FAKE_ENTRY, FAKE_ENTRY)

// A data symbol for binding variables.
extern "C" __attribute__((visibility("default"))) const int fake_table[4] = {2, 3, 5, 7};
