#include "DetailPattern.h"
#include "ExtrairDetalhe.h"
#include "ResponseKeys.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string_view>

namespace {

QString text(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Laid-out records text: the lines, each ended by CR LF.
QString records(std::initializer_list<QStringView> lines)
{
    QString result;
    for (const QStringView line : lines) {
        result += line;
        result += QStringLiteral("\r\n");
    }
    return result;
}

// One compiled pattern per key, kept for the whole run as the lookup flow keeps them.
DetailPattern& sharedPattern(std::u16string_view key)
{
    static std::map<std::u16string_view, DetailPattern> patterns;
    return patterns.try_emplace(key, key).first->second;
}

struct Expected {
    std::u16string_view match;
    std::u16string_view afterPrefix;
    std::u16string_view detail;
};

void expectExtraction(const QString& recordsText, std::u16string_view key, const Expected& expected)
{
    DetailPattern fresh(key);
    for (DetailPattern* pattern : {&sharedPattern(key), &fresh}) {
        const DetailExtraction result = ExtrairDetalhe(recordsText, *pattern);
        EXPECT_EQ(result.match, text(expected.match));
        EXPECT_EQ(result.afterPrefix, text(expected.afterPrefix));
        EXPECT_EQ(result.detail, text(expected.detail));
    }
}

QString exampleRecordsText()
{
    QFile file(QStringLiteral(NIFCHECK_TEST_DATA "/extraction_records_example.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(ExtrairDetalhe, WorkedExample)
{
    const QString recordsText = exampleRecordsText();
    ASSERT_EQ(recordsText.count(u"\r\n"), 15) << "the fixture must keep its CR LF line ends";
    ASSERT_EQ(recordsText.count(u'\n'), 15);

    const std::map<std::u16string_view, Expected> table = {
        {u"title",
         {u"title\":\"Exemplo Teste, Lda\",", u"Exemplo Teste, Lda\",", u"Exemplo Teste, Lda"}},
        {u"address", {u"address\":\"Rua Nova 1\"", u"Rua Nova 1\"", u"Rua Nova 1\""}},
        {u"city", {u"city\":\"\u00c9vora\",", u"\u00c9vora\",", u"\u00c9vora"}},
        {u"email", {u"email\":\"\",", u"\",", u""}},
        {u"phone", {u"phone\":123,", u"phone\":123,", u"phone\":123,"}},
        {u"website", {u"website\":null", u"website\":null", u"website\":null"}},
    };
    for (const std::u16string_view key : ResponseKeys) {
        SCOPED_TRACE(text(key).toStdString());
        expectExtraction(recordsText, key, table.at(key));
    }
}

struct Case {
    const char* name;
    QString recordsText;
    std::u16string_view key;
    Expected expected;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ExtrairDetalheEdge : public testing::TestWithParam<Case> {};

TEST_P(ExtrairDetalheEdge, CutsTheFirstLineStretch)
{
    const Case& c = GetParam();
    expectExtraction(c.recordsText, c.key, c.expected);
}

// A value with one line-ending character (or another control character) inside.
Case valueWith(const char* name, char16_t inside, Expected expected)
{
    const QString line = QStringLiteral("  \"title\":\"A") + QChar(inside) + QStringLiteral("B\",");
    return {name, records({u"{", line, u"  \"x\":1", u"}"}), u"title", expected};
}

const Case Cases[] = {
    {"StringWithComma",
     records({u"{", u"  \"city\":\"Lisboa\",", u"  \"x\":1", u"}"}),
     u"city",
     {u"city\":\"Lisboa\",", u"Lisboa\",", u"Lisboa"}},
    {"StringLast",
     records({u"{", u"  \"address\":\"Rua Nova 1\"", u"}"}),
     u"address",
     {u"address\":\"Rua Nova 1\"", u"Rua Nova 1\"", u"Rua Nova 1\""}},
    {"EmptyStringWithComma",
     records({u"{", u"  \"email\":\"\",", u"  \"x\":1", u"}"}),
     u"email",
     {u"email\":\"\",", u"\",", u""}},
    {"EmptyStringLast",
     records({u"{", u"  \"email\":\"\"", u"}"}),
     u"email",
     {u"email\":\"\"", u"\"", u"\""}},
    {"NumberWithComma",
     records({u"{", u"  \"phone\":123,", u"  \"x\":1", u"}"}),
     u"phone",
     {u"phone\":123,", u"phone\":123,", u"phone\":123,"}},
    {"NumberLast",
     records({u"{", u"  \"phone\":-1.50E3", u"}"}),
     u"phone",
     {u"phone\":-1.50E3", u"phone\":-1.50E3", u"phone\":-1.50E3"}},
    {"TrueWithComma",
     records({u"{", u"  \"email\":true,", u"  \"x\":1", u"}"}),
     u"email",
     {u"email\":true,", u"email\":true,", u"email\":true,"}},
    {"FalseLast",
     records({u"{", u"  \"email\":false", u"}"}),
     u"email",
     {u"email\":false", u"email\":false", u"email\":false"}},
    {"NullLast",
     records({u"{", u"  \"website\":null", u"}"}),
     u"website",
     {u"website\":null", u"website\":null", u"website\":null"}},
    {"ObjectValue",
     records({u"{", u"  \"address\":", u"  {", u"    \"street\":\"Rua\"", u"  }", u"}"}),
     u"address",
     {u"address\":", u"address\":", u"address\":"}},
    {"ArrayValue",
     records({u"{", u"  \"phone\":", u"  [", u"    1", u"  ]", u"}"}),
     u"phone",
     {u"phone\":", u"phone\":", u"phone\":"}},
    {"FirstOccurrenceCountsAtAnyDepth",
     records({u"{", u"  \"a\":", u"  {", u"    \"title\":\"Inner\",", u"    \"x\":1", u"  }", u",",
              u"  \"title\":\"Outer\",", u"  \"y\":1", u"}"}),
     u"title",
     {u"title\":\"Inner\",", u"Inner\",", u"Inner"}},
    {"ShallowBeforeDeep",
     records({u"{", u"  \"title\":\"Outer\",", u"  \"a\":", u"  {", u"    \"title\":\"Inner\",",
              u"    \"x\":1", u"  }", u"}"}),
     u"title",
     {u"title\":\"Outer\",", u"Outer\",", u"Outer"}},
    {"LongerNameEndingInKey",
     records({u"{", u"  \"subtitle\":\"Sub\",", u"  \"title\":\"Main\",", u"  \"x\":1", u"}"}),
     u"title",
     {u"title\":\"Sub\",", u"Sub\",", u"Sub"}},
    {"ValueEndingInKey",
     records({u"{", u"  \"note\":\"old city\",", u"  \"city\":\"Lisboa\",", u"  \"x\":1", u"}"}),
     u"city",
     {u"city\",", u"city\",", u"city"}},
    {"ValueEndingInKeyLast",
     records({u"{", u"  \"a\":", u"  {", u"    \"note\":\"old city\"", u"  }", u",",
              u"  \"city\":\"Lisboa\"", u"}"}),
     u"city",
     {u"city\"", u"city\"", u"city\""}},
    {"OtherCase",
     records({u"{", u"  \"Title\":\"Maiusculas\",", u"  \"x\":1", u"}"}),
     u"title",
     {u"", u"", u""}},
    {"KeyWithoutQuote",
     records({u"{", u"  \"x\":\"title city\",", u"  \"titles\":1", u"}"}),
     u"title",
     {u"", u"", u""}},
    {"AbsentKey", records({u"{", u"  \"x\":1", u"}"}), u"website", {u"", u"", u""}},
    {"NullRecords", u"null"_qs, u"title", {u"", u"", u""}},
    {"EmptyRecords", QString(), u"title", {u"", u"", u""}},
    {"NonAscii",
     records({u"{", u"  \"city\":\"\u00c9vora \u00e7\u00e3o \u20ac\",", u"  \"x\":1", u"}"}),
     u"city",
     {u"city\":\"\u00c9vora \u00e7\u00e3o \u20ac\",", u"\u00c9vora \u00e7\u00e3o \u20ac\",",
      u"\u00c9vora \u00e7\u00e3o \u20ac"}},
    {"EscapedQuotes",
     records({u"{", u"  \"title\":\"Alfa \\\"Beta\\\" Lda\",", u"  \"x\":1", u"}"}),
     u"title",
     {u"title\":\"Alfa \\\"Beta\\\" Lda\",", u"Alfa \\\"Beta\\\" Lda\",",
      u"Alfa \\\"Beta\\\" Lda"}},
    {"EscapedQuoteThenComma",
     records({u"{", u"  \"title\":\"Alfa \\\"Beta\\\", Lda\",", u"  \"x\":1", u"}"}),
     u"title",
     {u"title\":\"Alfa \\\"Beta\\\", Lda\",", u"Alfa \\\"Beta\\\", Lda\",",
      u"Alfa \\\"Beta\\ Lda"}},
    {"CommaBetweenEscapedQuotes",
     records({u"{", u"  \"title\":\"Alfa \\\"Beta,", u"  Gama\\\" Lda\",", u"  \"x\":1", u"}"}),
     u"title",
     {u"title\":\"Alfa \\\"Beta,", u"Alfa \\\"Beta,", u"Alfa \\\"Beta,"}},
    {"EveryPrefixGoesInOnePass",
     records({u"  \"title\":\"title\":\"x\","}),
     u"title",
     {u"title\":\"title\":\"x\",", u"x\",", u"x"}},
    {"PrefixClosingUpStays",
     records({u"  \"title\":\"tititle\":\"tle\":\"z\","}),
     u"title",
     {u"title\":\"tititle\":\"tle\":\"z\",", u"title\":\"z\",", u"title\":\"z"}},
    {"ClosingPairsDoNotOverlap",
     records({u"  \"email\":\"\"\",,"}),
     u"email",
     {u"email\":\"\"\",,", u"\"\",,", u"\","}},
    {"ColonsAfterTheQuote",
     records({u"  \"email\"::: x"}),
     u"email",
     {u"email\"::: x", u"email\"::: x", u"email\"::: x"}},
    {"NoLineEndAtTheEnd",
     u"\"title\":\"Fim\","_qs,
     u"title",
     {u"title\":\"Fim\",", u"Fim\",", u"Fim"}},
    valueWith("CarriageReturn", u'\r', {u"title\":\"A", u"A", u"A"}),
    valueWith("LineFeed", u'\n', {u"title\":\"A", u"A", u"A"}),
    valueWith("VerticalTab", u'\v', {u"title\":\"A", u"A", u"A"}),
    valueWith("FormFeed", u'\f', {u"title\":\"A", u"A", u"A"}),
    valueWith("NextLine", u'\u0085', {u"title\":\"A", u"A", u"A"}),
    valueWith("LineSeparator", u'\u2028', {u"title\":\"A", u"A", u"A"}),
    valueWith("ParagraphSeparator", u'\u2029', {u"title\":\"A", u"A", u"A"}),
    valueWith("Tab", u'\t', {u"title\":\"A\tB\",", u"A\tB\",", u"A\tB"}),
    valueWith("RecordSeparator", u'\u001e',
              {u"title\":\"A\u001eB\",", u"A\u001eB\",", u"A\u001eB"}),
    valueWith("LoneSurrogate", u'\xd800',
              {u"title\":\"A\xd800\x42\",", u"A\xd800\x42\",", u"A\xd800\x42"}),
    valueWith("LoneLowSurrogate", u'\xdc00',
              {u"title\":\"A\xdc00\x42\",", u"A\xdc00\x42\",", u"A\xdc00\x42"}),
    {"LoneSurrogatesAroundAndAtTheEnd",
     u"\xdc00\"x\":\"\xd800\",\r\n\"title\":\"\xdc00\xd800"_qs,
     u"title",
     {u"title\":\"\xdc00\xd800", u"\xdc00\xd800", u"\xdc00\xd800"}},
    {"OutsideTheBasicPlane",
     records({u"{", u"  \"title\":\"\U0001F600 \U00010348\",", u"  \"x\":\"\U0001F600\"", u"}"}),
     u"title",
     {u"title\":\"\U0001F600 \U00010348\",", u"\U0001F600 \U00010348\",",
      u"\U0001F600 \U00010348"}},
    {"OutsideTheBasicPlaneAtTheEnd",
     u"\"website\":\"\U0001F600"_qs,
     u"website",
     {u"website\":\"\U0001F600", u"\U0001F600", u"\U0001F600"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtrairDetalheEdge, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
