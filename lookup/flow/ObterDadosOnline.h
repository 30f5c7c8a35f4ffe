#pragma once
// The lookup flow for a number that passed the check: the detail fields show
// their labels, the request is sent, the answer's records text is laid out and
// the six details cut out of it and shown. Any failure on that road shows the
// notice "Impossivel de Obter Dados Online!" and puts the labels back; only a
// failure of the notice itself gets out (ETrayIconException).

#include "DetailFieldsView.h"
#include "DetailPattern.h"
#include "LookupFields.h"

#include <array>

class TRESTRequest;
class TRESTResponse;
class TTrayIcon;

// The compiled search patterns of the six details, in row order.
using DetailPatterns = std::array<DetailPattern, 6>;
DetailPatterns CompileDetailPatterns();

struct LookupComponents {
    TRESTRequest& RESTRequest;
    TRESTResponse& RESTResponse;
    TTrayIcon& TrayIcon1;
    DetailPatterns& patterns;
};

void ObterDadosOnline(const LookupComponents& components, LookupFields& fields,
                      DetailFieldsView& window);
