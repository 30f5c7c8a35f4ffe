#include "lookup/json/JsonReader.h"
#include "module/extraction/RecordDetails.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace nifcheck {

namespace {

// The record of one company, as the lookup service typically answers.
QString typicalRecord()
{
    return QStringLiteral(
        "{\"509442013\":{\"nif\":509442013,\"seo_url\":\"nexperience-lda\","
        "\"title\":\"Nexperience, Lda\","
        "\"address\":\"Rua da Lionesa, N\u00ba 446, Edif\u00edcio G20\",\"pc4\":\"4465\","
        "\"pc3\":\"671\",\"city\":\"Le\u00e7a do Balio\","
        "\"activity\":\"Desenvolvimento de software e consultoria em inform\u00e1tica.\","
        "\"status\":\"active\",\"cae\":\"62010\","
        "\"contacts\":{\"email\":\"info@nex.pt\",\"phone\":\"220 198 228\","
        "\"website\":\"www.nex.pt\",\"fax\":\"224 905 459\"},"
        "\"structure\":{\"nature\":\"LDA\",\"capital\":\"5000.00\",\"capital_currency\":\"EUR\"},"
        "\"geo\":{\"region\":\"Porto\",\"county\":\"Matosinhos\","
        "\"parish\":\"Le\u00e7a do Balio\"},"
        "\"racius\":\"http://www.racius.com/nexperience-lda/\","
        "\"alias\":\"Nex - Nexperience, Lda\",\"portugalio\":\"http://www.portugalio.com/nex/\"}}");
}

// About 8 MiB of members that mention the keys in their values only, then the typical
// record, so that every key is found near the end.
QString largeRecord()
{
    const QString filler = QStringLiteral("{\"activity\":\"The title, address, city, email, "
                                          "phone and website of a company\"},");
    QString text = QStringLiteral("{\"history\":[");
    const qsizetype size = 8 * 1024 * 1024;
    text.reserve(size + 4096);
    while (text.size() < size)
        text += filler;
    text += QStringLiteral("{}],\"record\":") + typicalRecord() + u'}';
    return text;
}

void extractAllSix(benchmark::State& state, const QString& text)
{
    const std::unique_ptr<JsonValue> records = JsonReader::read(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordDetails(*records));
    // Counted once per character of the records value's text.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void BM_RecordDetails_SixTypical(benchmark::State& state)
{
    extractAllSix(state, typicalRecord());
}
BENCHMARK(BM_RecordDetails_SixTypical);

void BM_RecordDetails_SixOn8MiB(benchmark::State& state)
{
    extractAllSix(state, largeRecord());
}
BENCHMARK(BM_RecordDetails_SixOn8MiB)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace nifcheck
