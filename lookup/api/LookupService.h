#pragma once
// The lookup module's entry point: everything that only a lookup needs (libcurl, ICU,
// SQLite, QtKeychain and the rest) lives in the module, which the programs load when they
// first need it: a lookup, the answer store, the keyring. This header, like every header
// of the interface, holds only Qt Core and standard types, so the programs build against
// it without the module's libraries.

#include "lookup/api/AnswerReader.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/HttpSettings.h"
#include "lookup/api/Keyring.h"
#include "lookup/api/OnlineLookup.h"
#include "lookup/api/ViesClient.h"

#include <QString>

#include <memory>
#include <optional>

namespace nifcheck {

class LookupService {
public:
    virtual ~LookupService() = default;

    // A client for the service at `host` (see LookupAddress). Throws
    // ERESTException("Error obtaining session handle") when the HTTP layer cannot be
    // set up. Thread-safe.
    virtual std::unique_ptr<OnlineLookup>
    createLookup(const QString& host, const QString& accessKey, const HttpSettings& http) const = 0;

    // A client of VIES at `baseAddress` (ViesService), sending `requester` (a NIF, or
    // empty) with each request. Throws ERESTException("Error obtaining session handle") when
    // the HTTP layer cannot be set up. Thread-safe.
    virtual std::unique_ptr<ViesClient> createViesClient(const QString& baseAddress,
                                                         const QString& requester,
                                                         const HttpSettings& http) const = 0;

    // A reader of stored answers, by the rules of the lookups' own. Thread-safe.
    virtual std::unique_ptr<AnswerReader> createReader() const = 0;

    // Why `location` cannot be the answer store's place, by libpq's own reading of it: not
    // a PostgreSQL URI that libpq reads, or one that holds a password in any spelling libpq
    // accepts. The message never repeats `location`. Nothing for a usable URI, or an empty
    // location (the local file). Thread-safe.
    virtual std::optional<QString> storeLocationFault(const QString& location) const = 0;

    // The answer store at `location`: on the PostgreSQL server of a postgresql:// or
    // postgres:// URI (its tables made on first use), else in the file at that path, made
    // (folder 700, file 600) when missing. A file whose place cannot be written or made
    // private is opened to be read only (AnswerStore::readOnlyReason). Throws StoreError:
    // Unusable for a file or database that is not such a store, a symbolic link or anything
    // but a file in the file's place, a symbolic link in the folder's, or a URI that
    // storeLocationFault refuses (left untouched); Unwritable when it cannot be made or
    // read (a file made for it is removed again); Unreachable when the server cannot be
    // reached or refuses.
    virtual std::unique_ptr<AnswerStore> openAnswerStore(const QString& location) const = 0;

    // The desktop's keyring.
    virtual const Keyring& keyring() const = 0;
};

// The module exports this one function: the service, which lives as long as the module.
extern "C" const LookupService* nifcheck_lookup_service();
inline constexpr char LookupServiceSymbol[] = "nifcheck_lookup_service";

} // namespace nifcheck
