#pragma once
// What a subcommand that looks numbers up through the metered lookup shares with `lookup`:
// the options of the run (--jobs, --max-age, --refresh, --offline, --quota, --max-wait),
// the settings in force worked out from them and from the user's settings (the lookup host,
// the access key, the quota and the maximum age), and the lookup module's service with its
// answer store and the MeteredLookup over them.

#include "lookup/api/AnswerStore.h"
#include "lookup/metered/LookupOptions.h"
#include "lookup/metered/MeteredLookup.h"
#include "lookup/settings/Settings.h"

#include <QCommandLineOption>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QCommandLineParser;

namespace nifcheck {

// The settings of one run.
struct MeteredRunSettings {
    Settings settings; // the access key empty when none may be sent
    LookupOptions options;
    int jobs = 1;
    QString keyFault; // why no access key is sent; empty when one is
};

class MeteredRunOptions {
public:
    static constexpr int MaxJobs = 8;

    MeteredRunOptions();
    void addTo(QCommandLineParser& parser) const;

    // The settings in force, the keyring read last; the message of a usage error, of a
    // malformed setting or of a missing lookup host. `keepRecord`: outcomes keep the records.
    std::variant<MeteredRunSettings, QString> read(const QCommandLineParser& parser,
                                                   bool keepRecord) const;

private:
    QCommandLineOption jobs_;
    QCommandLineOption maxAge_;
    QCommandLineOption refresh_;
    QCommandLineOption offline_;
    QCommandLineOption quota_;
    QCommandLineOption maxWait_;
};

// The lookup module's service, its answer store and the metered lookup of a run. Without the
// module, or without a store's server, every number that needs the service fails with the
// reason; a store that cannot be made is warned about and the answers are not kept.
class MeteredRun {
public:
    // Throws StoreError when the store is there but cannot be used.
    explicit MeteredRun(const MeteredRunSettings& run);

    MeteredLookup& metered() { return *metered_; }

private:
    QString unavailable_;
    QString storeFailure_;
    std::unique_ptr<AnswerStore> store_;
    std::optional<MeteredLookup> metered_;
};

} // namespace nifcheck
