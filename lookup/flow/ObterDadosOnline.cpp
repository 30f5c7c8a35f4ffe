#include "ObterDadosOnline.h"

#include "DetailRows.h"
#include "ExtrairDetalhe.h"
#include "ResponseKeys.h"
#include "TJson.h"
#include "TRESTRequest.h"
#include "TRESTResponse.h"
#include "TTrayIcon.h"

#include <utility>

namespace {

static_assert(DetailRows.size() == ResponseKeys.size());

const QString FailureNotice = QStringLiteral("Impossivel de Obter Dados Online!");

template <std::size_t... Row> DetailPatterns compile(std::index_sequence<Row...>)
{
    return {DetailPattern(QStringView(ResponseKeys[Row]))...};
}

void writeLabels(DetailFieldsView& window)
{
    for (std::size_t row = 0; row < DetailRows.size(); ++row)
        window.setDetailText(row, QString::fromUtf16(DetailRows[row].label));
}

void extractDetails(LookupFields& fields, DetailPatterns& patterns)
{
    for (std::size_t row = 0; row < DetailRows.size(); ++row) {
        DetailExtraction extraction = ExtrairDetalhe(fields.NomeEmpresa, patterns[row]);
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

DetailPatterns CompileDetailPatterns()
{
    return compile(std::make_index_sequence<ResponseKeys.size()>());
}

void ObterDadosOnline(const LookupComponents& components, LookupFields& fields,
                      DetailFieldsView& window)
{
    try {
        writeLabels(window);
        window.paintNow();
        components.RESTRequest.Execute();
        fields.NomeEmpresa = TJson::Format(components.RESTResponse.JSONValue());
        extractDetails(fields, components.patterns);
        for (std::size_t row = 0; row < DetailRows.size(); ++row)
            window.setDetailText(row, fields.*DetailRows[row].detail);
    } catch (...) {
        // Every failure alike, whatever its kind; the user sees only the notice.
        showFailureNotice(components.TrayIcon1, window);
    }
}
