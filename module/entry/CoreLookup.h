#pragma once
// An OnlineLookup made of the lookup core: what the module hands to the programs.

#include "lookup/api/OnlineLookup.h"
#include "module/core/NifLookup.h"

namespace nifcheck {

class CoreLookup : public OnlineLookup {
public:
    CoreLookup(const QString& host, const QString& accessKey, const HttpSettings& http)
        : lookup(host, accessKey, http)
    {
    }

    LookupResult lookUp(const QString& number) override { return lookup.lookUp(number); }
    ServiceAnswer ask(const QString& number) override { return lookup.ask(number); }
    AnswerReader& reader() override { return lookup.reader(); }
    void cancel() override { lookup.cancel(); }

private:
    NifLookup lookup;
};

} // namespace nifcheck
