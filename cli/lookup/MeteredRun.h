#pragma once
// The metered lookup of a run, as every subcommand that looks numbers up sets it up from what
// MeteredRunArguments worked out: the access key read (the keyring is asked only now that a
// lookup needs it), the lookup module's service loaded and the answer store opened where the
// settings say. Without the module, or without a store's server, every number that needs the
// service fails with the reason; a store that cannot be made is warned about and the answers
// are not kept. A key that breaks the settings' rule is not sent: the numbers that the store
// cannot answer fail with the reason.

#include "lookup/api/AnswerStore.h"
#include "lookup/metered/MeteredLookup.h"

#include <QString>

#include <memory>
#include <optional>

namespace nifcheck {

struct MeteredRunArguments;

class MeteredRun {
public:
    // Throws StoreError when the setting Store cannot be used, or the store is there but
    // cannot be used.
    explicit MeteredRun(MeteredRunArguments& inForce);

    MeteredLookup& metered() { return *metered_; }
    // The host and the key that the run's clients ask with; the key is a secret, empty when
    // none may be sent.
    const QString& host() const { return host_; }
    const QString& accessKey() const { return accessKey_; }

private:
    QString host_;
    QString accessKey_;
    std::unique_ptr<AnswerStore> store_;
    std::optional<MeteredLookup> metered_;
};

} // namespace nifcheck
