#pragma once
// The lookup flow for a number that passed the check: the detail fields show
// their labels, the lookup runs, and the records text and the six details are
// kept and shown. Records that hold nothing show the notice "Sem registo para este
// NIF.", any other failure on that road the notice "Impossivel de Obter Dados Online!";
// both put the labels back. Only a failure of the notice itself gets out
// (ETrayIconException).
// The lookup runs on a worker thread while this thread waits without taking user
// input (AwaitOnWorker); every window, the notice and `fields` stay on this thread.
// When the application quits during the wait, the lookup is cancelled and the flow
// returns without showing anything more.

#include "DetailFieldsView.h"
#include "LookupFields.h"

class OnlineLookup;
class TTrayIcon;

// The six detail fields show their labels.
void ShowDetailLabels(DetailFieldsView& window);

void ObterDadosOnline(OnlineLookup& lookup, const QString& number, TTrayIcon& TrayIcon1,
                      LookupFields& fields, DetailFieldsView& window);
