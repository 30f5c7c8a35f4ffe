#pragma once
// What is done with a party before any lookup: the parties that the register cannot be
// asked about are skipped with the reason (the final consumer 999999990, a NIF or a country
// that the file says it does not know, a country other than PT); the others are checked
// and looked up by the compact form of their NIF, as `check --compact` reads it.

#include "cli/saft/SaftParty.h"

#include <QString>

#include <optional>

namespace nifcheck {

// Why the party is not checked; nothing when it is.
std::optional<QString> skipReason(const SaftParty& party);

// The NIF to check and look up: the party's in its compact form ("PT 500 000 000" as
// "500000000"); a text too long to be a NIF as written.
QString numberOf(const SaftParty& party);

} // namespace nifcheck
