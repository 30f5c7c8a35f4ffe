// One lookup exchange against the scripted loopback server: a 2 KB JSON answer over
// a connection that stays open between lookups.
#include "bench/TypicalAnswer.h"
#include "module/http/TRESTClient.h"
#include "module/http/TRESTRequest.h"
#include "module/http/TRESTResponse.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

namespace nifcheck {

namespace {

void BM_ExecuteLookup(benchmark::State& state)
{
    LoopbackServer server(
        {{LoopbackServer::response(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n",
            twoKilobytesOfRecords())}},
        LoopbackServer::WhenDone::RepeatLast);
    TRESTClient client;
    client.setBaseURL(QString::fromLatin1(server.url()) + QStringLiteral("/?json=1&q=123456789"));
    TRESTResponse response;
    TRESTRequest request(client, response, QStringLiteral("0123456789abcdef0123456789abcdef"));

    for (auto _ : state)
        request.Execute();

    state.counters["connections"] = server.acceptedConnections();
    state.SetBytesProcessed(state.iterations() * response.RawBytes().size());
}
BENCHMARK(BM_ExecuteLookup)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace nifcheck
