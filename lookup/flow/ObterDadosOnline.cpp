#include "ObterDadosOnline.h"

#include "AwaitOnWorker.h"
#include "DetailRows.h"
#include "OnlineLookup.h"
#include "ResponseKeys.h"
#include "TTrayIcon.h"

#include <utility>

namespace {

static_assert(DetailRows.size() == ResponseKeys.size());

const QString FailureNotice = QStringLiteral("Impossivel de Obter Dados Online!");

void writeLabels(DetailFieldsView& window)
{
    for (std::size_t row = 0; row < DetailRows.size(); ++row)
        window.setDetailText(row, QString::fromUtf16(DetailRows[row].label));
}

void keep(LookupResult& result, LookupFields& fields)
{
    fields.NomeEmpresa = std::move(result.recordsText);
    for (std::size_t row = 0; row < DetailRows.size(); ++row) {
        DetailExtraction& extraction = result.details[row];
        fields.*DetailRows[row].match = std::move(extraction.match);
        fields.*DetailRows[row].afterPrefix = std::move(extraction.afterPrefix);
        fields.*DetailRows[row].detail = std::move(extraction.detail);
    }
}

void showFailureNotice(TTrayIcon& trayIcon, DetailFieldsView& window)
{
    trayIcon.setVisible(true);
    trayIcon.setBalloonHint(FailureNotice);
    trayIcon.ShowBalloonHint();
    trayIcon.setVisible(false);
    writeLabels(window);
}

} // namespace

void ObterDadosOnline(OnlineLookup& lookup, const QString& number, TTrayIcon& TrayIcon1,
                      LookupFields& fields, DetailFieldsView& window)
{
    try {
        writeLabels(window);
        window.paintNow();
        std::optional<LookupResult> result = AwaitOnWorker(
            [&lookup, number] { return lookup.lookUp(number); }, [&lookup] { lookup.cancel(); });
        if (!result)
            return; // the application quits: the window shows nothing more
        keep(*result, fields);
        for (std::size_t row = 0; row < DetailRows.size(); ++row)
            window.setDetailText(row, fields.*DetailRows[row].detail);
    } catch (...) {
        // Every failure alike, whatever its kind; the user sees only the notice.
        showFailureNotice(TrayIcon1, window);
    }
}
