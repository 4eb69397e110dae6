// Stored counters that never wrap round (the sums themselves are the rules' own).
#pragma once

#include "rules/Saturating.h"

// The stored int under `key` (0 when missing) plus one, stored and returned. A count at the
// top of the int range stays there, with a log line naming the key.
int countUpStored(const char* key);

// `value` read from the store under `key`, moved into lowest..highest with a log line when it
// lies outside.
int withinRange(int value, int lowest, int highest, const char* key);
