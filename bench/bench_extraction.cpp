#include "DetailPattern.h"
#include "ExtrairDetalhe.h"
#include "ResponseKeys.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The laid-out record of one company, as the lookup service typically answers.
QString typicalRecord()
{
    const char16_t* const lines[] = {
        u"{",
        u"  \"509442013\":",
        u"  {",
        u"    \"nif\":509442013,",
        u"    \"seo_url\":\"nexperience-lda\",",
        u"    \"title\":\"Nexperience, Lda\",",
        u"    \"address\":\"Rua da Lionesa, N\u00ba 446, Edif\u00edcio G20\",",
        u"    \"pc4\":\"4465\",",
        u"    \"pc3\":\"671\",",
        u"    \"city\":\"Le\u00e7a do Balio\",",
        u"    \"activity\":\"Desenvolvimento de software e consultoria em inform\u00e1tica.\",",
        u"    \"status\":\"active\",",
        u"    \"cae\":\"62010\",",
        u"    \"contacts\":",
        u"    {",
        u"      \"email\":\"info@nex.pt\",",
        u"      \"phone\":\"220 198 228\",",
        u"      \"website\":\"www.nex.pt\",",
        u"      \"fax\":\"224 905 459\"",
        u"    }",
        u",",
        u"    \"structure\":",
        u"    {",
        u"      \"nature\":\"LDA\",",
        u"      \"capital\":\"5000.00\",",
        u"      \"capital_currency\":\"EUR\"",
        u"    }",
        u",",
        u"    \"geo\":",
        u"    {",
        u"      \"region\":\"Porto\",",
        u"      \"county\":\"Matosinhos\",",
        u"      \"parish\":\"Le\u00e7a do Balio\"",
        u"    }",
        u",",
        u"    \"racius\":\"http://www.racius.com/nexperience-lda/\",",
        u"    \"alias\":\"Nex - Nexperience, Lda\",",
        u"    \"portugalio\":\"http://www.portugalio.com/nex/\"",
        u"  }",
        u"}",
    };
    QString text;
    for (const char16_t* line : lines)
        text += QString::fromUtf16(line) + QStringLiteral("\r\n");
    return text;
}

// About 8 MiB of members that mention the keys without a double quote after
// them, then the typical record, so that every search runs nearly to the end.
QString largeRecordsText()
{
    const QString filler = QStringLiteral("    \"activity\":\"The title, address, city, email, "
                                          "phone and website of a company\",\r\n");
    QString text = QStringLiteral("{\r\n  \"history\":\r\n  [\r\n");
    const qsizetype size = 8 * 1024 * 1024;
    text.reserve(size + 4096);
    while (text.size() < size)
        text += filler;
    text += QStringLiteral("  ]\r\n,\r\n") + typicalRecord();
    return text;
}

void extractAllSix(benchmark::State& state, const QString& recordsText)
{
    std::vector<DetailPattern> patterns(ResponseKeys.begin(), ResponseKeys.end());
    for (auto _ : state) {
        for (DetailPattern& pattern : patterns)
            benchmark::DoNotOptimize(ExtrairDetalhe(recordsText, pattern));
    }
    // Counted once per character: the text's size in UTF-8, since it is all ASCII
    // but for a few letters.
    state.SetBytesProcessed(state.iterations() * recordsText.toUtf8().size());
}

void BM_ExtrairDetalhe_SixTypical(benchmark::State& state)
{
    extractAllSix(state, typicalRecord());
}
BENCHMARK(BM_ExtrairDetalhe_SixTypical);

void BM_ExtrairDetalhe_SixOn8MiB(benchmark::State& state)
{
    extractAllSix(state, largeRecordsText());
}
BENCHMARK(BM_ExtrairDetalhe_SixOn8MiB)->Unit(benchmark::kMillisecond);

} // namespace
