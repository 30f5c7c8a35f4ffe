#pragma once
// The lookup flow for a number that passed the check:
// - The detail fields show their labels and the status line empties.
// - The metered lookup runs (a kept answer, or a request under the quota), and the six
//   details are kept and shown, with the status line saying where they came from and when.
// - When no request can be made or it fails, a kept answer of any age is shown instead, the
//   status line saying why it was not renewed.
// - Without one, and with `vies`, VIES is asked (or its kept answer used): a registration
//   with a name shows its name, address and locality, the status line "Dados do VIES, ...".
// - Without any, the notice "Impossivel de Obter Dados Online!" is shown, its body giving the
//   reason when it is the quota, the service's refusal, a ledger that cannot be written or
//   records that hold nothing ("Sem registo para este NIF."), and a line of what VIES said
//   when it was asked, and the labels are put back;
//   only a failure of the notice itself gets out (ETrayIconException).
// The lookup runs on a worker thread while this thread waits without taking user input
// (AwaitOnWorker); every window, the notice and `fields` stay on this thread. When the
// application quits during the wait, the lookup is cancelled and the flow returns without
// showing anything more.

#include "app/flow/DetailFieldsView.h"
#include "app/flow/LookupFields.h"
#include "app/flow/ViesFallback.h"

#include <optional>

namespace nifcheck {

class MeteredLookup;
class OnlineLookup;
class TTrayIcon;

// The six detail fields show their labels and the status line empties.
void ShowDetailLabels(DetailFieldsView& window);

void ObterDadosOnline(OnlineLookup& lookup, MeteredLookup& metered, const QString& number,
                      TTrayIcon& TrayIcon1, LookupFields& fields, DetailFieldsView& window,
                      const std::optional<ViesFallback>& vies = std::nullopt);

// The flow's ending when the lookup module cannot be loaded: the notice, its body giving
// `reason`, and the labels.
void ShowModuleFailure(const QString& reason, TTrayIcon& TrayIcon1, DetailFieldsView& window);

} // namespace nifcheck
