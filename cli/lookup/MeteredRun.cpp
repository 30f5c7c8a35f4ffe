#include "cli/lookup/MeteredRun.h"

#include "cli/io/Diagnostics.h"
#include "lookup/api/StoreError.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/metered/StorePath.h"
#include "lookup/settings/AccessKeyStore.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/QuotaSetting.h"
#include "lookup/settings/SettingsRules.h"

#include <QCommandLineParser>

namespace nifcheck {

namespace {

std::optional<int> jobsOf(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return 1;
    bool isNumber = false;
    const int jobs = parser.value(option).toInt(&isNumber);
    if (!isNumber || jobs < 1 || jobs > MeteredRunOptions::MaxJobs ||
        parser.values(option).size() > 1)
        return std::nullopt;
    return jobs;
}

// The value of a duration option, or of its default; nothing when malformed.
std::optional<std::chrono::milliseconds> durationOf(const QCommandLineParser& parser,
                                                    const QCommandLineOption& option,
                                                    std::chrono::milliseconds defaultValue)
{
    if (!parser.isSet(option))
        return defaultValue;
    if (parser.values(option).size() > 1)
        return std::nullopt;
    return parseDuration(parser.value(option));
}

// The answer store, or none when it cannot be made (after a warning, with the reason in
// `failure`) or its server cannot be reached (the reason in `unreachable`: nothing is asked
// then, which the other desks would not count). Throws StoreError when the store is there
// but cannot be used.
std::unique_ptr<AnswerStore> openStore(const LookupService& service, QString& failure,
                                       QString& unreachable)
{
    try {
        return service.openAnswerStore(answerStoreLocation());
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::Unusable)
            throw;
        if (error.kind() == StoreError::Kind::Unreachable) {
            unreachable = QStringLiteral("not asked: %1").arg(QString::fromUtf8(error.what()));
            return nullptr;
        }
        failure = QString::fromUtf8(error.what());
        warn(QStringLiteral("%1; the answers are not kept").arg(failure));
        return nullptr;
    }
}

// The lookup module's service; nothing when it cannot be loaded, with the reason in
// `failure`.
const LookupService* loadService(QString& failure)
{
    try {
        return &LoadLookupService();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        return nullptr;
    }
}

} // namespace

MeteredRunOptions::MeteredRunOptions()
    : jobs_(QStringLiteral("jobs"),
            QStringLiteral("Run up to N lookups side by side, N from 1 to %1 (default 1).")
                .arg(MaxJobs),
            QStringLiteral("N")),
      maxAge_(QStringLiteral("max-age"),
              QStringLiteral("Use a kept answer younger than DURATION without a request, 0 for "
                             "none (default: the setting MaxAge, else 30d)."),
              QStringLiteral("DURATION")),
      refresh_(QStringLiteral("refresh"),
               QStringLiteral("Ask the service for every number and replace the kept answers.")),
      offline_(QStringLiteral("offline"),
               QStringLiteral("Send no request: a number without a kept answer fails with "
                              "'not in the local store'.")),
      quota_(QStringLiteral("quota"),
             QStringLiteral("The access key's quota, in place of the configured one: %1.")
                 .arg(QuotaSyntax),
             QStringLiteral("LIST")),
      maxWait_(QStringLiteral("max-wait"),
               QStringLiteral("Wait up to DURATION for the quota or a service that asks to retry "
                              "later (default 1h); a longer wait stops the asking."),
               QStringLiteral("DURATION"))
{
}

void MeteredRunOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({jobs_, maxAge_, refresh_, offline_, quota_, maxWait_});
}

std::variant<MeteredRunSettings, QString> MeteredRunOptions::read(const QCommandLineParser& parser,
                                                                  bool keepRecord) const
{
    MeteredRunSettings run;
    const std::optional<int> jobs = jobsOf(parser, jobs_);
    if (!jobs)
        return QStringLiteral("--jobs takes one number from 1 to %1").arg(MaxJobs);
    run.jobs = *jobs;

    LookupOptions& options = run.options;
    options.refresh = parser.isSet(refresh_);
    options.offline = parser.isSet(offline_);
    options.keepRecord = keepRecord;
    if (options.refresh && options.offline)
        return QStringLiteral("--refresh and --offline exclude each other");
    const QString maxAgeText = parser.isSet(maxAge_) ? parser.value(maxAge_) : readMaxAgeSetting();
    const std::optional<std::chrono::milliseconds> maxAge =
        parser.values(maxAge_).size() > 1 ? std::nullopt : parseDuration(maxAgeText);
    if (!maxAge) {
        return notADuration(parser.isSet(maxAge_) ? QStringLiteral("--max-age")
                                                  : QStringLiteral("the setting MaxAge"),
                            maxAgeText);
    }
    const std::optional<std::chrono::milliseconds> maxWait =
        durationOf(parser, maxWait_, options.maxWait);
    if (!maxWait) {
        return QStringLiteral("--max-wait '%1' is not a duration such as 1h, 10min or 30s")
            .arg(parser.value(maxWait_));
    }
    options.maxAge = *maxAge;
    options.maxWait = *maxWait;

    run.settings = ReadSettings();
    const QString quotaText =
        parser.isSet(quota_) ? parser.values(quota_).join(u',') : readQuotaSetting();
    if (!quotaText.trimmed().isEmpty()) {
        const std::optional<QList<RequestLimit>> quota = parseQuota(quotaText);
        if (!quota) {
            return notAQuota(parser.isSet(quota_) ? QStringLiteral("--quota")
                                                  : QStringLiteral("the setting Quota"),
                             quotaText);
        }
        options.quota = *quota;
    }
    if (run.settings.LookupHost.isEmpty()) {
        return QStringLiteral(
            "no lookup host is set; set one with 'nifcheck-cli config --host HOST --key-stdin' "
            "(the key is read from standard input) or the environment variable "
            "NIFCHECK_LOOKUP_HOST");
    }

    // The keyring is asked only now that a lookup needs it. A key that breaks the settings'
    // rule is not sent: the numbers that the store cannot answer fail with the reason.
    const QString accessKey = ReadAccessKey();
    const std::optional<QString> keptKey = KeptAccessKey(accessKey);
    run.settings.AccessKey = keptKey.value_or(QString());
    run.keyFault =
        keptKey ? QString()
        : accessKey.isEmpty()
            ? QStringLiteral("no access key is set; set one with 'nifcheck-cli config "
                             "--key-stdin' or the environment variable NIFCHECK_ACCESS_KEY")
            : QStringLiteral("the access key is not 32 hexadecimal characters; set it again "
                             "with 'nifcheck-cli config --key-stdin'");
    return run;
}

MeteredRun::MeteredRun(const MeteredRunSettings& run)
{
    const LookupService* const service = loadService(unavailable_);
    store_ = service ? openStore(*service, storeFailure_, unavailable_) : nullptr;
    metered_.emplace(store_.get(), run.settings, run.options, !storeFailure_.isEmpty(),
                     storeFailure_, unavailable_.isEmpty() ? run.keyFault : unavailable_);
}

} // namespace nifcheck
