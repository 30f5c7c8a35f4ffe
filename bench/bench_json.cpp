// Answer bytes to records text: the body decoded as UTF-8, its "records" member read and laid out.
// Peak memory of the large case is counted by a malloc wrapper, as a multiple of the body size.
#include "lookup/json/ReadRootElement.h"
#include "lookup/json/TJson.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

using namespace nifcheck;

#if defined(__SANITIZE_ADDRESS__)
#define NIFCHECK_BENCH_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIFCHECK_BENCH_COUNT_HEAP 0
#endif
#endif
#ifndef NIFCHECK_BENCH_COUNT_HEAP
#define NIFCHECK_BENCH_COUNT_HEAP 1
#endif

#if NIFCHECK_BENCH_COUNT_HEAP
// Live and peak heap bytes of the whole program, counted only while a measurement runs.
namespace heap {
std::atomic<bool> counting{false};
std::atomic<std::ptrdiff_t> live{0};
std::atomic<std::ptrdiff_t> peak{0};

void add(void* block)
{
    if (!block || !counting.load(std::memory_order_relaxed))
        return;
    const std::ptrdiff_t now = live += std::ptrdiff_t(malloc_usable_size(block));
    std::ptrdiff_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void remove(void* block)
{
    if (block && counting.load(std::memory_order_relaxed))
        live -= std::ptrdiff_t(malloc_usable_size(block));
}
} // namespace heap

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    void* block = __libc_malloc(size);
    heap::add(block);
    return block;
}
void* calloc(std::size_t count, std::size_t size)
{
    void* block = __libc_calloc(count, size);
    heap::add(block);
    return block;
}
void* realloc(void* old, std::size_t size)
{
    heap::remove(old);
    void* block = __libc_realloc(old, size);
    heap::add(block ? block : (size ? old : nullptr));
    return block;
}
void free(void* block)
{
    heap::remove(block);
    __libc_free(block);
}
}
#endif

namespace {

const QString Records = QStringLiteral("records");

// One made-up company as the lookup service writes it; `escaped` writes accents and slashes
// as escapes, the way many servers do, otherwise as plain UTF-8.
QByteArray company(int number, bool escaped)
{
    const QByteArray nif = QByteArray::number(500000000 + number);
    const QByteArray city = escaped ? "\\u00c9vora" : "\xc3\x89vora";
    const QByteArray site =
        escaped ? "http:\\/\\/www.exemplo" + nif + ".pt\\/" : "http://www.exemplo" + nif + ".pt/";
    return "\"" + nif + "\":{\"nif\":" + nif + ",\"seo_url\":\"exemplo-teste-" + nif +
           "\",\"title\":\"Exemplo Teste " + nif +
           ", Lda\",\"address\":\"Rua Nova, n.\\u00ba 1, 2.\\u00ba Esq.\",\"pc4\":\"7000\","
           "\"pc3\":\"100\",\"city\":\"" +
           city +
           "\",\"activity\":\"Com\\u00e9rcio a retalho de artigos de papelaria e livros.\","
           "\"status\":\"active\",\"cae\":\"47620\",\"contacts\":{\"email\":\"geral@exemplo" +
           nif + ".pt\",\"phone\":\"266 000 000\",\"website\":\"" + site +
           "\",\"fax\":null},\"structure\":{\"nature\":\"LDA\",\"capital\":\"5000.00\","
           "\"capital_currency\":\"EUR\"},\"geo\":{\"region\":\"" +
           city + "\",\"county\":\"" + city + "\",\"parish\":\"" + city +
           "\"},\"place\":{\"address\":\"Rua Nova 1\",\"pc4\":"
           "\"7000\",\"pc3\":\"100\",\"city\":\"" +
           city + "\"},\"racius\":\"" + site + "\",\"alias\":\"Exemplo\",\"portugalio\":\"" + site +
           "\"}";
}

QByteArray answer(const QByteArray& records)
{
    return "{\"result\":\"success\",\"records\":{" + records +
           "},\"nif_validation\":true,\"is_nif\":true,\"credits\":{\"used\":\"free\",\"left\":[]}}";
}

// One company with a longer activity text: about 2 KB, like a usual answer.
QByteArray typicalAnswer()
{
    return answer(company(1, true).replace(
        "livros.",
        "livros. " +
            QByteArray("Com\\u00e9rcio por grosso de papel e cart\\u00e3o. ").repeated(22)));
}

QByteArray largeAnswer(qsizetype size)
{
    QByteArray records;
    for (int number = 0; records.size() < size; ++number) {
        if (number > 0)
            records += ',';
        records += company(number, number % 2 == 0);
    }
    return answer(records);
}

QString recordsText(const QByteArray& body)
{
    const std::unique_ptr<JsonValue> records = ReadRootElement(QString::fromUtf8(body), Records);
    return TJson::Format(records.get());
}

void BM_RecordsTextTypical(benchmark::State& state)
{
    const QByteArray body = typicalAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(recordsText(body));
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_RecordsTextTypical);

void BM_RecordsTextLarge(benchmark::State& state)
{
    // Freed memory stays in the process, as with a warm allocator, so the figure measures the
    // work and not the kernel clearing fresh pages for each iteration, whatever ran before.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const QByteArray body = largeAnswer(8 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(recordsText(body));
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["body_bytes"] = double(body.size());
#if NIFCHECK_BENCH_COUNT_HEAP
    heap::live = 0;
    heap::peak = 0;
    heap::counting = true;
    benchmark::DoNotOptimize(recordsText(body));
    heap::counting = false;
    state.counters["peak_heap_per_body_byte"] = double(heap::peak) / double(body.size());
#endif
}
BENCHMARK(BM_RecordsTextLarge)->Unit(benchmark::kMillisecond);

} // namespace
