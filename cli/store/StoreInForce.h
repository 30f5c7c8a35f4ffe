#pragma once
// The answer store in force for the store modes that read or trim it: opened through the
// lookup module where the settings say (LookupSetup), or a failure with its message.

#include <functional>

namespace nifcheck {

class AnswerStore;
class LookupSetup;

// Runs `use` on the answer store in force, with the settings it was found by, and returns
// its exit status; fails with the message when the lookup module cannot be loaded, the
// setting Store cannot be used, or the store fails (StoreError).
int withStoreInForce(const std::function<int(AnswerStore& store, LookupSetup& setup)>& use);

} // namespace nifcheck
