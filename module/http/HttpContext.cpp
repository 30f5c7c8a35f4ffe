/*
 * Runs blocking HTTP exchanges on one reused libcurl handle. get and post build the header list
 * and call Session::exchange, which calls receive once per hop until an answer is final. During a
 * transfer the callbacks fill a Reception, and receive turns it into an HttpAnswer or into an
 * exception worded by failureMessage and reasonOf. The session holds the flags that the TLS and
 * progress callbacks use, so it must stay at one address while the handle lives.
 */
#include "module/http/HttpContext.h"

#include "lookup/api/ERESTException.h"
#include "module/http/AnswerHeaders.h"
#include "module/http/CurlHandles.h"
#include "module/http/HttpAddress.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace nifcheck {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// reasonOf compares against this text to see whether the message still lacks a cause, so both must
// use the same constant.
const QString NoAnswer = QStringLiteral("Execution of request terminated with unknown error");
const QString Cancelled = QStringLiteral("Request cancelled");

// What libcurl handed over during one request: the header block of the last answer
// and its body.
struct Reception {
    QByteArray statusLine;
    QList<QByteArray> headerLines;
    // Set by the blank line that ends a final answer's header block; header lines after that are
    // ignored.
    bool headersComplete = false;
    QByteArray body;
    // Tells a write error caused by the size limit from any other.
    bool bodyTooLarge = false;
};

bool isInformational(const QByteArray& statusLine)
{
    // Looks at the first digit of the status code: "HTTP/1.1 100 Continue" counts, "HTTP/1.1 200
    // OK" does not.
    const qsizetype blank = statusLine.indexOf(' ');
    return blank >= 0 && statusLine.sliced(blank + 1).startsWith('1');
}

// libcurl calls this once per header line, the status line and the closing blank line included. It
// must return the full length, as any other number ends the transfer with an error.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto& reception = *static_cast<Reception*>(user);
    const size_t length = size * count;
    if (reception.headersComplete)
        return length; // trailers after a chunked body are not headers of the answer
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A new status line starts the collection again, so the headers of an earlier 1xx block do not
    // mix with those of the final answer.
    if (line.startsWith("HTTP/")) {
        reception.statusLine = line;
        reception.headerLines.clear();
    } else if (line.isEmpty()) {
        // After a 1xx block this stays false, because the real answer is still to come.
        reception.headersComplete =
            !reception.statusLine.isEmpty() && !isInformational(reception.statusLine);
    } else {
        reception.headerLines.append(line);
    }
    return length;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user)
{
    auto& reception = *static_cast<Reception*>(user);
    const auto length = qsizetype(size * count);
    // Checked before appending, so the body never grows past the limit, even when the server
    // announced no length; a body of exactly MaxBodyBytes is still accepted.
    if (reception.body.size() + length > HttpContext::MaxBodyBytes) {
        reception.bodyTooLarge = true;
        // libcurl reports this as CURLE_WRITE_ERROR, which failureMessage translates back with the
        // help of bodyTooLarge.
        return 0; // libcurl ends the transfer
    }
    reception.body.append(data, length);
    return size_t(length);
}

// Called by libcurl about once a second, or more often while bytes flow: a
// non-zero answer ends the transfer.
int onProgress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

int clientCertificateFlagIndex()
{
    // The index is reserved once per process, at first use, and shared by all contexts; the
    // initialisation of a local static is thread-safe.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The server asked for a client certificate; the context has none to give.
int onClientCertificateRequest(SSL* ssl, X509**, EVP_PKEY**)
{
    auto* requested =
        static_cast<bool*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), clientCertificateFlagIndex()));
    if (requested)
        *requested = true;
    // Zero tells OpenSSL to go on without a certificate. The handshake may then still succeed, but
    // receive fails the request because of the flag.
    return 0;
}

// libcurl runs this on a new TLS context before the handshake. OpenSSL's certificate callback
// takes no user pointer, so the flag's address travels in the context's extra data.
CURLcode onTlsContext(CURL*, void* sslContext, void* clientCertificateRequested)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_ex_data(context, clientCertificateFlagIndex(), clientCertificateRequested);
    SSL_CTX_set_client_cert_cb(context, onClientCertificateRequest);
    return CURLE_OK;
}

// Gives texts of the form "Error reading data: (63) ...", where 63 is the number of
// CURLE_FILESIZE_EXCEEDED.
QString withCurlCode(const char* what, CURLcode code)
{
    return QStringLiteral("%1: (%2) %3")
        .arg(QLatin1StringView(what))
        .arg(int(code))
        .arg(QString::fromUtf8(curl_easy_strerror(code)));
}

struct ServerPlace {
    QString host;
    QString port;
};

// Where an http or https address leads: its host, and its port or the scheme's own.
ServerPlace placeOf(const QByteArray& address)
{
    const CurlUrl url(curl_url());
    char* host = nullptr;
    char* port = nullptr;
    if (url && curl_url_set(url.get(), CURLUPART_URL, address.constData(), 0) == CURLUE_OK) {
        curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
        curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    }
    // The handles take ownership only after the calls above have filled the pointers. If parsing
    // failed both are still null, and host and port come out empty.
    const CurlText hostText(host);
    const CurlText portText(port);
    return {QString::fromUtf8(host ? host : ""), QString::fromUtf8(port ? port : "")};
}

// What failed, in a user's words: the address's host and port, never its query (which
// holds the access key). `detail` is libcurl's own account of the failure. Empty when the
// failure's `message` says it already.
QString reasonOf(CURLcode code, const QByteArray& address, int systemError, const char* detail,
                 const QString& message)
{
    const ServerPlace place = placeOf(address);
    const QString where = place.host + u':' + place.port;
    const QString details = QString::fromUtf8(detail).trimmed();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the host name %1 could not be found").arg(place.host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("the proxy's host name could not be found");
    case CURLE_COULDNT_CONNECT:
        // The system's error number separates a refusal, where the host answered, from other
        // causes, which are named by the system's own text.
        if (systemError == ECONNREFUSED)
            return QStringLiteral("the connection was refused at %1").arg(where);
        return QStringLiteral("no connection could be made to %1 (%2)")
            .arg(where, QString::fromLocal8Bit(std::strerror(systemError)));
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("no answer from %1 within the time-out").arg(where);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the TLS handshake with %1 failed: %2").arg(where, details);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("the certificate of %1 was not accepted: %2").arg(where, details);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("%1 closed the connection without an answer").arg(where);
    default:
        // Any message but NoAnswer already carries libcurl's code and text from withCurlCode, so a
        // reason would only say it twice.
        if (message != NoAnswer)
            return {};
        return QStringLiteral("the exchange with %1 failed: %2")
            .arg(where, QString::fromUtf8(curl_easy_strerror(code)));
    }
}

// Codes with a wording of their own come first. The rest are told apart by how far the answer had
// come: header block complete, status line seen, or nothing received.
QString failureMessage(CURLcode code, const Reception& reception)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return Cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("Server Certificate not accepted");
    case CURLE_OPERATION_TIMEDOUT:
        return NoAnswer;
    case CURLE_FILESIZE_EXCEEDED:
        return withCurlCode("Error reading data", CURLE_FILESIZE_EXCEEDED);
    case CURLE_WRITE_ERROR:
        // The transfer was stopped by onBodyBytes, so the message names the size limit and not a
        // failed write.
        if (reception.bodyTooLarge)
            return withCurlCode("Error reading data", CURLE_FILESIZE_EXCEEDED);
        break;
    default:
        break;
    }
    // With the whole header block in, the failure can only have hit the body or what follows it.
    if (reception.headersComplete)
        return withCurlCode("Error reading data", code);
    if (!reception.statusLine.isEmpty() || code == CURLE_WEIRD_SERVER_REPLY ||
        code == CURLE_UNSUPPORTED_PROTOCOL)
        return withCurlCode("Error querying headers", code);
    return NoAnswer;
}

QString versionText(long version)
{
    switch (version) {
    case CURL_HTTP_VERSION_1_0:
        return QStringLiteral("HTTP/1.0 ");
    case CURL_HTTP_VERSION_1_1:
        return QStringLiteral("HTTP/1.1 ");
    case CURL_HTTP_VERSION_2_0:
        return QStringLiteral("HTTP/2.0 ");
    default:
        return {};
    }
}

bool isRedirectStatus(int status)
{
    // The range also takes in codes such as 304 that normally name no new place; exchange follows
    // one only if it has a Location.
    return status >= 300 && status <= 308;
}

// Sets options one after the other until one fails; `result` is the first failure.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy) : easy_(easy) {}
    // curl_easy_setopt is variadic and converts nothing, so Value must be the exact type that the
    // option expects. That is why callers write 1L, long(...) or curl_off_t(...); a plain int
    // could be misread.
    template <typename Value> void operator()(CURLoption option, Value value)
    {
        if (result == CURLE_OK)
            result = curl_easy_setopt(easy_, option, value);
    }
    // Once this holds a failure, later calls do nothing, so one check after a run of options is
    // enough.
    CURLcode result = CURLE_OK;

private:
    CURL* easy_;
};

} // namespace

struct HttpContext::Session {
    using Clock = std::chrono::steady_clock;

    // Throws ERESTException("Error obtaining session handle") when libcurl cannot be set up.
    explicit Session(const HttpSettings& limits);

    // Follows redirects under one deadline. A null `postBody` means GET.
    HttpAnswer exchange(const QByteArray& address, const curl_slist* headers,
                        const QByteArray* postBody, bool followRedirects);
    // Makes a single request and returns its answer, redirect or not; it throws unless the
    // transfer succeeded and the header block was complete.
    HttpAnswer receive(const QByteArray& address, const curl_slist* headers,
                       const QByteArray* postBody, Clock::time_point deadline);

    HttpSettings settings;
    CurlEasy easy;
    bool clientCertificateRequested = false; // set from the TLS handshake
    bool startFresh = false;                 // after a failure, open a new connection
    char errorDetail[CURL_ERROR_SIZE] = {};  // libcurl's account of the last failure
    std::atomic<bool> cancelled = false;     // set from any thread by cancel()
};

// Sets the options that hold for the life of the handle; receive sets those that change with each
// request. libcurl keeps the addresses of clientCertificateRequested, cancelled and errorDetail
// given here.
HttpContext::Session::Session(const HttpSettings& limits) : settings(limits), easy(curl_easy_init())
{
    if (!easy)
        throw ERESTException(QStringLiteral("Error obtaining session handle"));
    OptionSetter set(easy.get());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxBodyBytes));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &onHeaderLine);
    set(CURLOPT_WRITEFUNCTION, &onBodyBytes);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSL_CTX_FUNCTION, &onTlsContext);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&clientCertificateRequested));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&cancelled));
    set(CURLOPT_ERRORBUFFER, errorDetail);
    // The given file replaces the default roots; the directory is cleared as well, or its
    // certificates would still count. libcurl copies the path, so the temporary byte array may go
    // at once.
    if (!settings.trustedRootsFile.isEmpty()) {
        set(CURLOPT_CAINFO, settings.trustedRootsFile.toLocal8Bit().constData());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (set.result != CURLE_OK)
        throw ERESTException(QStringLiteral("Error obtaining session handle"));
}

HttpContext::HttpContext(const HttpSettings& settings)
    : session_(std::make_unique<Session>(settings))
{
}

// Defined here because unique_ptr can destroy a Session only where the type is complete.
HttpContext::~HttpContext() = default;

void HttpContext::cancel()
{
    // Nothing sets this back. A running transfer sees it through onProgress, and receive checks it
    // before each new request.
    session_->cancelled = true;
}

namespace {

// The header lines as libcurl takes them.
CurlList headerList(const QList<QByteArray>& headerLines)
{
    CurlList headers;
    for (const QByteArray& line : headerLines) {
        // On failure the old list is untouched and still owned by `headers`, which frees it when
        // the exception leaves.
        curl_slist* longer = curl_slist_append(headers.get(), line.constData());
        if (!longer)
            throw ERESTException::requestFailed(
                withCurlCode("Error adding header", CURLE_OUT_OF_MEMORY));
        // From the second line on, libcurl returns the same head that `headers` already owns; a
        // reset without this release would free the list about to be kept.
        headers.release();
        headers.reset(longer);
    }
    return headers;
}

} // namespace

HttpAnswer HttpContext::get(const QByteArray& address, const QList<QByteArray>& headerLines,
                            bool followRedirects)
{
    // Built outside the try, since a failure here has not touched the connection. libcurl does not
    // copy the list, so it must live until exchange returns.
    const CurlList headers = headerList(headerLines);
    try {
        return session_->exchange(address, headers.get(), nullptr, followRedirects);
    } catch (const ERESTException&) {
        session_->startFresh = true; // a failed connection is not used again
        throw;
    }
}

HttpAnswer HttpContext::post(const QByteArray& address, const QList<QByteArray>& headerLines,
                             const QByteArray& body)
{
    const CurlList headers = headerList(headerLines);
    try {
        // libcurl reads the body from the caller's buffer without copying it, so `body` must stay
        // unchanged until this returns.
        return session_->exchange(address, headers.get(), &body, false);
    } catch (const ERESTException&) {
        session_->startFresh = true; // a failed connection is not used again
        throw;
    }
}

HttpAnswer HttpContext::Session::exchange(const QByteArray& address, const curl_slist* headers,
                                          const QByteArray* postBody, bool followRedirects)
{
    // All hops share this deadline: with a time-out of 30 s and a first hop of 12 s, 18 s are left
    // for the rest.
    const Clock::time_point deadline = Clock::now() + settings.exchangeTimeout;
    QByteArray current = address;
    for (int redirects = 0;; ++redirects) {
        HttpAnswer answer = receive(current, headers, postBody, deadline);
        const QByteArray location = answer.header(u"Location").toLatin1();
        // A redirect status without a Location is handed back as an ordinary answer.
        if (!followRedirects || !isRedirectStatus(answer.statusCode) || location.isEmpty())
            return answer;
        // The count starts at 0, so five redirects are followed, and a sixth answer that redirects
        // again fails. That makes six requests at most.
        if (redirects == MaxRedirects)
            throw ERESTException::requestFailed(
                QStringLiteral("Maximum number of redirections (%1) exceeded").arg(MaxRedirects));
        // Resolved against the address just requested, not the first one, so a relative Location
        // works after a change of host.
        const std::optional<QByteArray> next = ResolveRedirect(current, location);
        if (!next)
            throw ERESTException::requestFailed(QStringLiteral("Invalid URL"));
        current = *next;
    }
}

HttpAnswer HttpContext::Session::receive(const QByteArray& address, const curl_slist* headers,
                                         const QByteArray* postBody, Clock::time_point deadline)
{
    // Catches a cancel that came before the first request or between two hops.
    if (cancelled)
        throw ERESTException::requestFailed(Cancelled);
    // The cast cuts off fractions, so 0.9 ms counts as 0. Such a rest must fail here, because
    // libcurl takes a time-out of 0 to mean no limit.
    const milliseconds remaining = duration_cast<milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
        throw ERESTException::requestFailed(
            NoAnswer, reasonOf(CURLE_OPERATION_TIMEDOUT, address, 0, "", NoAnswer));
    }

    // Lives only for this call, while the handle keeps the pointer to it. Both data options must
    // therefore be set again before each transfer, as is done below.
    Reception reception;
    // Cleared for each request, as a reused connection has no new handshake and an old value would
    // fail it.
    clientCertificateRequested = false;
    OptionSetter set(easy.get());
    set(CURLOPT_URL, address.constData());
    // The handle remembers the method of the last request, so both branches set it: POSTFIELDS
    // switches to POST and HTTPGET switches back. The explicit size lets a body contain NUL bytes.
    if (postBody) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        set(CURLOPT_POSTFIELDS, postBody->constData());
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_HTTPHEADER, const_cast<curl_slist*>(headers));
    set(CURLOPT_TIMEOUT_MS, long(remaining.count()));
    set(CURLOPT_CONNECTTIMEOUT_MS, long(std::min(remaining, settings.connectTimeout).count()));
    set(CURLOPT_FRESH_CONNECT, long(startFresh));
    set(CURLOPT_HEADERDATA, static_cast<void*>(&reception));
    set(CURLOPT_WRITEDATA, static_cast<void*>(&reception));
    if (set.result != CURLE_OK)
        throw ERESTException::requestFailed(withCurlCode("Error opening request", set.result));

    // libcurl may fail without writing to the buffer, and the text of an earlier failure would
    // then be reported.
    errorDetail[0] = '\0';
    const CURLcode code = curl_easy_perform(easy.get());
    // The request for a new connection holds for one transfer; get and post raise it again if this
    // one fails.
    startFresh = false;
    // Tested before the result code, because a missing certificate often shows up only as a
    // general TLS or read error. It also fails a transfer that went through without one.
    if (clientCertificateRequested)
        throw ERESTException::requestFailed(QStringLiteral("Unspecified certificate from client"));
    if (code != CURLE_OK) {
        long systemError = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &systemError);
        const QString message = failureMessage(code, reception);
        // A cancelled request gets no reason, since the message says it all.
        throw ERESTException::requestFailed(
            message, code == CURLE_ABORTED_BY_CALLBACK
                         ? QString()
                         : reasonOf(code, address, int(systemError), errorDetail, message));
    }
    if (!reception.headersComplete) // the connection ended inside the header block
        throw ERESTException::requestFailed(
            withCurlCode("Error querying headers", CURLE_RECV_ERROR));

    long status = 0;
    long version = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy.get(), CURLINFO_HTTP_VERSION, &version);
    HttpAnswer answer;
    answer.versionText = versionText(version);
    answer.statusCode = int(status);
    answer.statusText = ReasonPhrase(reception.statusLine);
    answer.headers = JoinedHeaders(reception.headerLines);
    // Moved to spare a copy of up to 16 MiB; `reception` is not read after this.
    answer.body = std::move(reception.body);
    return answer;
}

} // namespace nifcheck
