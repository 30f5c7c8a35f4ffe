/*
 * Builds the six options of a metered lookup run, each with its name and help text, and hands them
 * together to a subcommand's parser.
 */
#include "cli/lookup/MeteredRunOptions.h"

#include "cli/io/LookupSettingOptions.h"

#include <QCommandLineParser>

namespace nifcheck {

// The upper bound in the help of --jobs comes from MaxJobs, so it reads "from 1 to 8" and follows
// the constant; the defaults "1" and "1h" are plain text to be kept in step by hand.
MeteredRunOptions::MeteredRunOptions()
    : jobs(QStringLiteral("jobs"),
           QStringLiteral("Run up to N lookups side by side, N from 1 to %1 (default 1).")
               .arg(MaxJobs),
           QStringLiteral("N")),
      maxAge(maxAgeOptionFor(SettingUse::ForOneRun)),
      refresh(QStringLiteral("refresh"),
              QStringLiteral("Ask the service for every number and replace the kept answers.")),
      offline(QStringLiteral("offline"),
              QStringLiteral("Send no request: a number without a kept answer fails with "
                             "'not in the local store'.")),
      quota(quotaOptionFor(SettingUse::ForOneRun)),
      maxWait(QStringLiteral("max-wait"),
              QStringLiteral("Wait up to DURATION for the quota or a service that asks to retry "
                             "later (default 1h); a longer wait stops the asking."),
              QStringLiteral("DURATION"))
{
}

void MeteredRunOptions::addTo(QCommandLineParser& parser) const
{
    // The parser's help lists the options in this order.
    parser.addOptions({jobs, maxAge, refresh, offline, quota, maxWait});
}

} // namespace nifcheck
