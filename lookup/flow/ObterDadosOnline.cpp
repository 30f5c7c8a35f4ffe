/*
 * Runs one lookup and carries its outcome to the window: labels first, then either the six details
 * or a tray notice with the labels put back. The blocking call happens on a worker, while fields
 * and window are touched only after the wait is over.
 */
#include "ObterDadosOnline.h"

#include "AwaitOnWorker.h"
#include "DetailLabels.h"
#include "NoRecord.h"
#include "OnlineLookup.h"
#include "ResponseKeys.h"
#include "TTrayIcon.h"

#include <utility>

namespace {

// Labels and details are set by the same row index, so both lists need the same length.
static_assert(DetailLabels.size() == ResponseKeys.size());

const QString FailureNotice = QStringLiteral("Impossivel de Obter Dados Online!");
const QString NoRecordNotice = QStringLiteral("Sem registo para este NIF.");

void showFailureNotice(TTrayIcon& trayIcon, DetailFieldsView& window, const QString& notice)
{
    trayIcon.setVisible(true);
    trayIcon.setBalloonHint(notice);
    trayIcon.ShowBalloonHint();
    trayIcon.setVisible(false);
    ShowDetailLabels(window);
}

} // namespace

void ShowDetailLabels(DetailFieldsView& window)
{
    for (std::size_t row = 0; row < DetailLabels.size(); ++row)
        window.setDetailText(row, QString::fromUtf16(DetailLabels[row]));
}

void ObterDadosOnline(OnlineLookup& lookup, const QString& number, TTrayIcon& TrayIcon1,
                      LookupFields& fields, DetailFieldsView& window)
{
    try {
        ShowDetailLabels(window);
        window.paintNow();
        // The number is copied into the task, but the lookup is captured by reference and must
        // outlive it.
        std::optional<LookupResult> result = AwaitOnWorker(
            [&lookup, number] { return lookup.lookUp(number); }, [&lookup] { lookup.cancel(); });
        if (!result)
            return; // the application quits: the window shows nothing more
        // Fields are written only once a result is there, so a failed lookup leaves the texts of
        // the previous one.
        fields.NomeEmpresa = std::move(result->recordsText);
        fields.details = std::move(result->details);
        for (std::size_t row = 0; row < fields.details.size(); ++row)
            window.setDetailText(row, fields.details[row]);
    } catch (const NoRecord&) {
        showFailureNotice(TrayIcon1, window, NoRecordNotice);
    } catch (...) {
        // Every other failure alike, whatever its kind; the user sees only the notice.
        showFailureNotice(TrayIcon1, window, FailureNotice);
    }
}
