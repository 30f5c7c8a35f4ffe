#pragma once
// The lookup flow for a number that passed the check: the detail fields show
// their labels, the lookup runs, and the records text and the six details are
// kept and shown. Any failure on that road shows the notice
// "Impossivel de Obter Dados Online!" and puts the labels back; only a failure
// of the notice itself gets out (ETrayIconException).

#include "DetailFieldsView.h"
#include "LookupFields.h"

class NifLookup;
class TTrayIcon;

void ObterDadosOnline(NifLookup& lookup, const QString& number, TTrayIcon& TrayIcon1,
                      LookupFields& fields, DetailFieldsView& window);
