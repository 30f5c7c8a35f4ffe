/*
 * Runs one lookup from the click to its visible end. The worker collects everything that may block
 * into an Attempt: the metered lookup, then on failure a kept answer, then VIES. Back on the
 * window's thread the first usable source in that order fills the fields and returns; otherwise
 * the failure is carried out of the try block and ends in the notice.
 */
#include "app/flow/ObterDadosOnline.h"

#include "app/flow/AwaitOnWorker.h"
#include "app/flow/DetailLabels.h"
#include "app/flow/LookupStatusTexts.h"
#include "app/flow/ViesDetails.h"
#include "app/notification/TTrayIcon.h"
#include "lookup/api/OnlineLookup.h"
#include "lookup/api/ResponseKeys.h"
#include "lookup/metered/MeteredLookup.h"

#include <utility>

namespace nifcheck {

namespace {

// Labels and response details share row numbers, so a list of another length would put texts in
// the wrong fields.
static_assert(DetailLabels.size() == ResponseKeys.size());

const QString FailureNotice = QStringLiteral("Impossivel de Obter Dados Online!");

// What the worker brings back: the lookup's outcome and, when it failed, the kept answer,
// or without one what VIES said.
struct Attempt {
    // `kept` and `vies` are not both set: VIES is asked only when no kept answer can be shown.
    LookupOutcome outcome;
    std::optional<LookupOutcome> kept;
    std::optional<ViesOutcome> vies;
};

// The window asks VIES once: a busy register is said, never waited for.
bool noPause(std::chrono::milliseconds)
{
    return false;
}

// Moves the details out of `found` into the window's `fields` and writes the rows from there, so
// `found` has no usable details afterwards.
void show(LookupOutcome& found, const QString& status, LookupFields& fields,
          DetailFieldsView& window)
{
    fields.details = std::move(found.details);
    for (std::size_t row = 0; row < fields.details.size(); ++row)
        window.setDetailText(row, fields.details[row]);
    window.setStatusText(status);
}

// The texts are set before ShowBalloonHint, and the icon is visible only around that call. The
// labels come last, clearing the status line too.
void showFailureNotice(TTrayIcon& trayIcon, const QString& body, DetailFieldsView& window)
{
    trayIcon.setVisible(true);
    trayIcon.setBalloonHint(FailureNotice);
    trayIcon.setBalloonBody(body);
    trayIcon.ShowBalloonHint();
    trayIcon.setVisible(false);
    ShowDetailLabels(window);
}

// The window never waits for the quota: it says when instead.
bool noWait(const QDateTime&)
{
    return false;
}

// A store that cannot be written shows in the notice, when it matters, not as a warning.
void noWarning(const QString&) {}

} // namespace

void ShowDetailLabels(DetailFieldsView& window)
{
    for (std::size_t row = 0; row < DetailLabels.size(); ++row)
        window.setDetailText(row, QString::fromUtf16(DetailLabels[row]));
    window.setStatusText({});
}

void ShowModuleFailure(const QString& reason, TTrayIcon& TrayIcon1, DetailFieldsView& window)
{
    showFailureNotice(TrayIcon1,
                      QStringLiteral("O módulo de consulta não pode ser carregado: %1")
                          .arg(reason.toHtmlEscaped()),
                      window);
}

void ObterDadosOnline(OnlineLookup& lookup, MeteredLookup& metered, const QString& number,
                      TTrayIcon& TrayIcon1, LookupFields& fields, DetailFieldsView& window,
                      const std::optional<ViesFallback>& vies)
{
    LookupOutcome failure;
    std::optional<ViesOutcome> viesOutcome;
    try {
        ShowDetailLabels(window);
        window.paintNow();
        // The worker takes its own copy of the number; the references it holds stay valid because
        // the wait joins the worker before returning, also when the application quits.
        std::optional<Attempt> attempt = AwaitOnWorker(
            [&lookup, &metered, &vies, number] {
                Attempt made{metered.lookUp(number, lookup, noWait, noWarning), std::nullopt,
                             std::nullopt};
                // A number the service has no record for has no older answer worth showing.
                if (made.outcome.status == LookupOutcome::Status::Failed &&
                    made.outcome.failure != LookupOutcome::Failure::NoRecord) {
                    // A kept answer may itself be something other than Ok; it holds no details to
                    // show, so it is dropped and VIES gets its turn.
                    made.kept = metered.keptAnswer(number, lookup.reader(), noWarning);
                    if (made.kept && made.kept->status != LookupOutcome::Status::Ok)
                        made.kept.reset();
                }
                // This includes NoRecord, for which no kept answer was looked for: a number
                // unknown to the service may still be registered in VIES.
                if (made.outcome.status == LookupOutcome::Status::Failed && !made.kept && vies)
                    made.vies = vies->lookup.lookUp(number, vies->client, noPause, noWarning);
                return made;
            },
            [&lookup, &vies] {
                // This runs while the worker may be in either request, so both clients are
                // cancelled; otherwise the join could wait for a slow reply.
                lookup.cancel();
                if (vies)
                    vies->client.cancel();
            });
        if (!attempt)
            return; // the application quits: the window shows nothing more
        LookupOutcome& outcome = attempt->outcome;
        if (outcome.status == LookupOutcome::Status::Ok) {
            show(outcome,
                 outcome.source == LookupOutcome::Source::Service ? freshStatus(outcome.fetched)
                                                                  : keptStatus(outcome.fetched),
                 fields, window);
            return;
        }
        if (attempt->kept) {
            show(*attempt->kept, notRenewedStatus(attempt->kept->fetched, outcome), fields, window);
            return;
        }
        // A registration without a name falls through to the notice, where viesNoticeLine reports
        // it.
        if (attempt->vies && attempt->vies->verdict.kind == ViesVerdict::Kind::Registered &&
            !attempt->vies->verdict.name.isEmpty()) {
            const ViesVerdict& registered = attempt->vies->verdict;
            LookupOutcome found;
            found.details = viesDetails(registered);
            // The time shown is VIES's own request date, or the time of fetching when the answer
            // has no valid date.
            show(found,
                 viesStatus(registered.requestDate.isValid() ? registered.requestDate
                                                             : attempt->vies->fetched),
                 fields, window);
            return;
        }
        // Only stored here and shown after the try block: a failure of the notice itself must
        // reach the caller and not end in the catch below.
        failure = std::move(outcome);
        viesOutcome = std::move(attempt->vies);
    } catch (...) {
        // Every other failure alike, whatever its kind: the bare notice.
        failure = LookupOutcome{};
    }
    // The VIES line follows the reason on a new line, or stands alone when there is no reason,
    // without a leading line break.
    QString body = failureNoticeBody(failure);
    if (viesOutcome)
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) +
                viesNoticeLine(viesOutcome->verdict);
    showFailureNotice(TrayIcon1, body, window);
}

} // namespace nifcheck
