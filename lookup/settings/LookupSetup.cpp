/*
 * Gathers what a lookup needs into one LookupSetup, each checked setting held as a value or as the
 * message why there is none. The helpers turn the parsers' empty results and the store's exception
 * into that one form, so a bad setting does not stop the others from being read. The access key is
 * the exception in timing: read() leaves it unset, and accessKey() fetches and checks it on first
 * use.
 */
#include "lookup/settings/LookupSetup.h"

#include "lookup/api/StoreError.h"
#include "lookup/settings/AccessKeyStore.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/QuotaSetting.h"
#include "lookup/settings/SettingsFiles.h"
#include "lookup/settings/SettingsRules.h"
#include "lookup/settings/StorePath.h"

#include <utility>

namespace nifcheck {

namespace {

SettingInForce<std::chrono::milliseconds> maxAgeOf(const QString& source, const QString& text)
{
    if (const std::optional<std::chrono::milliseconds> maxAge = parseDuration(text))
        return {*maxAge, {}};
    return {std::nullopt, notADuration(source, text)};
}

SettingInForce<QList<RequestLimit>> quotaOf(const QString& source, const QString& text)
{
    // Blank text means no quota and gives an empty list, which is a usable value; parseQuota would
    // refuse it.
    if (text.trimmed().isEmpty())
        return {QList<RequestLimit>(), {}};
    if (std::optional<QList<RequestLimit>> limits = parseQuota(text))
        return {std::move(*limits), {}};
    return {std::nullopt, notAQuota(source, text)};
}

SettingInForce<QString> storeLocationInForce()
{
    // Only StoreError becomes a message here; any other exception passes on to the caller of
    // read().
    try {
        return {answerStoreLocation(), {}};
    } catch (const StoreError& error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

// The key as the settings' rule keeps it; none, and why, when it breaks the rule.
SettingInForce<QString> checkedKey(const QString& read)
{
    if (std::optional<QString> kept = KeptAccessKey(read))
        return {std::move(kept), {}};
    // An empty key has already failed the rule above; it is told apart only to give the advice for
    // a key that was never set. Neither message repeats what was read.
    if (read.isEmpty()) {
        return {std::nullopt,
                QStringLiteral("no access key is set; set one with 'nifcheck-cli config "
                               "--key-stdin' or the environment variable NIFCHECK_ACCESS_KEY")};
    }
    return {std::nullopt, QStringLiteral("the access key is not 32 hexadecimal characters; set "
                                         "it again with 'nifcheck-cli config --key-stdin'")};
}

} // namespace

LookupSetup LookupSetup::read(const Overrides& overrides)
{
    LookupSetup setup;
    setup.host_ = ReadSettings().LookupHost;
    setup.maxAge_ = overrides.maxAge
                        ? maxAgeOf(overrides.maxAge->name, overrides.maxAge->text)
                        : maxAgeOf(QStringLiteral("the setting MaxAge"), readMaxAgeSetting());
    setup.quota_ = overrides.quota
                       ? quotaOf(overrides.quota->name, overrides.quota->text)
                       : quotaOf(QStringLiteral("the setting Quota"), readQuotaSetting());
    setup.storeLocation_ = storeLocationInForce();
    setup.changedAt_ = settingsChangedAt();
    return setup;
}

LookupSetup LookupSetup::fixed(const Settings& settings)
{
    LookupSetup setup;
    setup.host_ = settings.LookupHost;
    // Filling the key now keeps accessKey() from ever calling ReadAccessKey for this setup.
    setup.accessKey_ = checkedKey(settings.AccessKey);
    setup.maxAge_ = {DefaultMaxAge, {}};
    setup.quota_ = {QList<RequestLimit>(), {}};
    setup.storeLocation_ = {QString(), {}};
    return setup;
}

const SettingInForce<QString>& LookupSetup::accessKey()
{
    // A refused key is remembered as well, so a key corrected later is seen only by a new
    // LookupSetup.
    if (!accessKey_)
        accessKey_ = checkedKey(ReadAccessKey());
    return *accessKey_;
}

} // namespace nifcheck
