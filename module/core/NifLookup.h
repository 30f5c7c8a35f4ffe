#pragma once
// The online lookup of one taxpayer number, as the lookup service speaks it: a GET of
// "http://" + host + "/?json=1&q=" + number with the access key as parameter "key"
// (a host that starts with "http://" or "https://" brings its own scheme), the
// "records" member of the JSON answer laid out as the records text, and the six
// details read from that member (AnswerReader). One object keeps one connection and one
// cookie store; use it from one thread at a time, except cancel(), which any thread may
// call.

#include "lookup/api/HttpSettings.h"
#include "lookup/api/ServiceAnswer.h"
#include "module/core/ServiceAnswerReader.h"
#include "module/http/TRESTClient.h"
#include "module/http/TRESTRequest.h"

#include <QString>

namespace nifcheck {

class NifLookup {
public:
    // Throws ERESTException("Error obtaining session handle") when the HTTP layer
    // cannot be set up.
    NifLookup(const QString& host, const QString& accessKey, const HttpSettings& http = {});

    // Makes the address for `number` the base address of the next request.
    // Throws ERESTException("Host field is empty") when that address has no host.
    void setAddressFor(const QString& number);

    // Sends the request for `number` and returns the records text and the details;
    // blocks until the exchange has ended. Throws a std::exception whose message says
    // what failed (never holding the access key): ERESTException from the request,
    // or what AnswerReader::read throws.
    LookupResult lookUp(const QString& number);

    // Sends the request for `number` and returns the answer, whatever its status.
    // Throws ERESTException when no answer came.
    ServiceAnswer ask(const QString& number);

    // The reader of this object's answers, for stored ones too.
    AnswerReader& reader() { return answerReader; }

    // Makes the running lookUp fail within about a second, and every later one at once
    // (ERESTException "REST request failed: Request cancelled"). Thread-safe; for an
    // object that is about to go away.
    void cancel();

private:
    const QString addressPrefix; // scheme, host and the query up to the number
    TRESTClient RESTClient;
    TRESTRequest RESTRequest;
    ServiceAnswerReader answerReader;
};

} // namespace nifcheck
