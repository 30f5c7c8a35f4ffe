#pragma once
// A run of the local store is a process of this machine, named by its id and the time it
// started (in the system's clock ticks since boot), so that a later process that is given
// the same id is not taken for it.

#include <QString>

namespace nifcheck {

// This process's name as a run, e.g. "4711/123456".
QString thisProcessRun();
// Whether the process that `run` names has ended; true for a name that is not one.
bool processRunIsGone(const QString& run);

} // namespace nifcheck
