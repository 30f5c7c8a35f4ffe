// From an answer's text to its records text: the member "records" taken out of the answer and
// laid out, character for character.
#include "lookup/json/JsonFormatError.h"
#include "lookup/json/JsonReader.h"
#include "lookup/json/ReadRootElement.h"
#include "lookup/json/TJson.h"

#include <QFile>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace nifcheck {

namespace {

using namespace Qt::Literals::StringLiterals;

// The name is matched exactly, including case, as the "OtherCase" answers below show.
const QString Records = QStringLiteral("records");

// Every code unit as written; a leading U+FEFF stays.
QString text(std::u16string_view view)
{
    return QString(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
}

// The lines joined by CR LF; a records text that ends with a line end has an empty last line.
QString joinLines(std::initializer_list<std::u16string_view> lines)
{
    // The separator goes between lines only: "{", "  }" and "" give the two lines each with its CR
    // LF, while a list without the empty last item gives a text that does not end with a line end.
    QStringList joined;
    for (const std::u16string_view line : lines)
        joined.append(text(line));
    return joined.join(u"\r\n");
}

QString recordsText(const QString& answer)
{
    // The pointer keeps ownership while Format reads the value. If the answer has no records it is
    // null, and Format throws, so callers of this helper get an exception and never an empty text.
    const std::unique_ptr<JsonValue> records = ReadRootElement(answer, Records);
    return TJson::Format(records.get());
}

QByteArray readData(const QString& name)
{
    QFile file(QStringLiteral(NIFCHECK_TEST_DATA "/") + name);
    // Opened without the Text flag, so the CR LF pairs in the files reach the comparison
    // unchanged. A file that cannot be opened marks the test as failed but does not stop it; the
    // read then gives no bytes.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open " << name.toStdString();
    return file.readAll();
}

TEST(RecordsTextTest, ExampleAnswers)
{
    // Each name stands for two data files, the answer as received and the records text expected
    // from it.
    for (const QString& example : {u"json_example1"_s, u"json_example2"_s}) {
        const QByteArray answer = readData(example + u"_answer.json"_s);
        const QByteArray expected = readData(example + u"_records.txt"_s);
        // Compared as UTF-8 bytes, so line ends, indentation and the end of the file must match
        // too.
        EXPECT_EQ(recordsText(QString::fromUtf8(answer)).toUtf8(), expected)
            << example.toStdString();
    }
}

// The expected text is a QString and not a view like the answer, because joinLines builds it at
// run time.
struct LayoutCase {
    const char* name;
    std::u16string_view answer;
    QString records;
};

class RecordsLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(RecordsLayoutTest, GivesTheRecordsText)
{
    // The layout goes by quotes alone, and an escaped quote counts like any other. In
    // {"a\"b":{"c":1}} the first quote opens a string, the escaped one closes it, and the one
    // after b opens it again, so :{ counts as string content. The quotes around c close and reopen
    // it, and :1}} is content as well. Hence no line break after the first brace.
    EXPECT_EQ(recordsText(text(GetParam().answer)), GetParam().records);
}

// Indentation is two blanks a level. An opening bracket is followed by a line end and the
// indentation of its content, and a bracket that comes straight after it adds its own: {} closes
// after 2+0 blanks, and an empty array one level down after 4+2. A comma also starts a new line
// but drops nothing, so the blank in "Beta, Gama" follows the two of indentation and makes three.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsLayoutTest,
    testing::Values(
        // values that are no container are written alone, without a line end
        LayoutCase{"Null", uR"({"records":null})", u"null"_s},
        LayoutCase{"String", uR"({"records":"Alfa, Lda"})", uR"("Alfa, Lda")"_s},
        LayoutCase{"Number", uR"({"records":1.50})", u"1.50"_s},
        LayoutCase{"EmptyObject", uR"({"records":{}})", joinLines({u"{", u"  }", u""})},
        LayoutCase{"Array", uR"({"records":[1,"a",[]]})",
                   joinLines({u"[", u"  1,", u"  \"a\",", u"  ", u"  [", u"      ]", u"]", u""})},
        LayoutCase{"WhitespaceInAnswer", u"\r\n { \"records\" :\t{ \"a\" : [ 1 , 2 ] } } \r\n",
                   joinLines({u"{", u"  \"a\":", u"  [", u"    1,", u"    2", u"  ]", u"}", u""})},
        LayoutCase{"FirstOfTwoRecords", uR"({"Records":1,"records":{"a":1},"records":{"b":2}})",
                   joinLines({u"{", uR"(  "a":1)", u"}", u""})},
        LayoutCase{"NumbersAsWritten", uR"({"records":{"a":1.50,"b":2E3,"c":-0,"d":1e-7}})",
                   joinLines({u"{", uR"(  "a":1.50,)", uR"(  "b":2E3,)", uR"(  "c":-0,)",
                              uR"(  "d":1e-7)", u"}", u""})},
        LayoutCase{"EscapedSlashAndBackslash",
                   uR"({"records":{"site":"http:\/\/www.a.pt\/x","path":"C:\\dir\\a"}})",
                   joinLines({u"{", uR"(  "site":"http://www.a.pt/x",)", uR"(  "path":"C:\dir\a")",
                              u"}", u""})},
        // the backslash written before the closing quote does not keep the string open
        LayoutCase{"EndsWithBackslash", uR"({"records":{"path":"C:\\","city":"Porto"}})",
                   joinLines({u"{", uR"(  "path":"C:\",)", uR"(  "city":"Porto")", u"}", u""})},
        LayoutCase{"InnerDoubleQuotes",
                   uR"({"records":{"title":"Alfa \"Beta\" Lda","city":"Porto"}})",
                   joinLines({u"{", uR"(  "title":"Alfa \"Beta\" Lda",)", uR"(  "city":"Porto")",
                              u"}", u""})},
        // between the first and the second inner quote the layout sees structure
        LayoutCase{"CommaBetweenInnerQuotes",
                   uR"({"records":{"title":"Alfa \"Beta, Gama\" Lda","city":"Porto"}})",
                   joinLines({u"{", uR"(  "title":"Alfa \"Beta,)", uR"(   Gama\" Lda",)",
                              uR"(  "city":"Porto")", u"}", u""})},
        LayoutCase{"BracketBetweenInnerQuotes",
                   uR"({"records":{"title":"Alfa \"[Beta]\" Lda","city":"Porto"}})",
                   joinLines({u"{", uR"(  "title":"Alfa \")", u"  [", u"    Beta", u"  ]",
                              uR"(\" Lda",)", uR"(  "city":"Porto")", u"}", u""})},
        // an odd number of inner quotes leaves the rest of the text inside a string
        LayoutCase{"OddInnerQuotes", uR"({"records":{"a\"b":{"c":1}}})",
                   joinLines({u"{", uR"(  "a\"b":{"c":1}})"})},
        // a closing bracket with no indentation left keeps it empty
        LayoutCase{"ClosingBracketAtNoIndentation", uR"({"records":"a\"][\"b"})",
                   joinLines({uR"("a\")", u"]", u"[", uR"(  \"b")"})},
        LayoutCase{"StringWithBracketAlone", uR"({"records":"a{b"})", uR"("a{b")"_s},
        LayoutCase{
            "RawLineBreaks", u"{\"records\":{\"address\":\"Rua A\nPorto\r\",\"c\":1}}",
            joinLines({u"{", u"  \"address\":\"Rua A\nPorto\r\",", uR"(  "c":1)", u"}", u""})},
        LayoutCase{"EscapedLineBreaks", uR"({"records":{"address":"Rua A\r\nPorto\n"}})",
                   joinLines({u"{", u"  \"address\":\"Rua A\r\nPorto\n\"", u"}", u""})},
        LayoutCase{"RawControlCharacters", u"{\"records\":[\"\t\x01\x1F\"]}",
                   joinLines({u"[", u"  \"\t\x01\x1F\"", u"]", u""})},
        LayoutCase{"UnicodeEscapes", uR"({"records":["\u00c9vora","\ud83d\ude00","\uD83D\uDE00"]})",
                   joinLines({u"[", u"  \"\u00c9vora\",", u"  \"\U0001F600\",", u"  \"\U0001F600\"",
                              u"]", u""})},
        LayoutCase{"LoneSurrogates", u"{\"records\":[\"\xD800\",\"\\udc00\"]}",
                   joinLines({u"[", u"  \"\xD800\",", u"  \"\xDC00\"", u"]", u""})},
        LayoutCase{"ByteOrderMark", u"\xFEFF{\"records\":{\"city\":\"\u00c9vora\"}}",
                   joinLines({u"{", u"  \"city\":\"\u00c9vora\"", u"}", u""})}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Answers of two sorts: texts that are not JSON, and JSON without the member at its top level.
// Both must end in the same way.
struct NoRecordsCase {
    const char* name;
    std::u16string_view answer;
};

class NoRecordsTest : public testing::TestWithParam<NoRecordsCase> {};

TEST_P(NoRecordsTest, YieldsNothingAndFormatFails)
{
    // Null is the one sign for both sorts, so the caller cannot tell from it whether the answer
    // was broken or merely lacked the member.
    const std::unique_ptr<JsonValue> records = ReadRootElement(text(GetParam().answer), Records);
    EXPECT_EQ(records, nullptr);
    // Format accepts the null pointer and reports it by throwing, so a caller may pass on the
    // result of ReadRootElement unchecked if it handles JsonFormatError.
    EXPECT_THROW(TJson::Format(records.get()), JsonFormatError);
}

// In "BrokenAfterRecords" the member is complete before the fault, yet nothing is given: the whole
// answer has to be valid first. "OnlyDeeper" and "Array" show that the search does not descend by
// itself, neither into a member nor into an element.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoRecordsTest,
    testing::Values(NoRecordsCase{"EmptyBody", u""}, NoRecordsCase{"ByteOrderMarkAlone", u"\xFEFF"},
                    NoRecordsCase{"Html",
                                  u"<!DOCTYPE html><html><body>{\"records\":1}</body></html>"},
                    NoRecordsCase{"Array", uR"([{"records":1}])"},
                    NoRecordsCase{"String", uR"("records")"},
                    NoRecordsCase{"OtherCase", uR"({"Records":{"a":1},"RECORDS":2})"},
                    NoRecordsCase{"NoMember", uR"({"result":"error","message":"No records"})"},
                    NoRecordsCase{"OnlyDeeper", uR"({"data":{"records":1}})"},
                    NoRecordsCase{"NameWithBlank", uR"({"records ":1})"},
                    NoRecordsCase{"TextAfterAnswer", uR"({"records":1}<br>)"},
                    NoRecordsCase{"BrokenAfterRecords", uR"({"records":1,"x":})"}),
    [](const testing::TestParamInfo<NoRecordsCase>& info) { return info.param.name; });

TEST(RecordsTextTest, RootElementIsAPathOfNames)
{
    // The dot separates the steps: first the member "data", then "records" inside it. The plain
    // name "records" would find nothing in this answer.
    const std::unique_ptr<JsonValue> value =
        ReadRootElement(text(uR"({"data":{"x":1,"records":[2]}})"), QStringLiteral("data.records"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ToString(), u"[2]"_s);
}

// Nesting multiplies indentation: the full depth the reader takes is laid out, as is any
// realistic answer, while a value whose layout would pass MaxLength is refused.
TEST(RecordsTextTest, LayoutSizeIsBounded)
{
    // One less than the limit, because the object around "records" takes up a level itself.
    const int depth = JsonReader::MaxDepth - 1;
    const QString nested = QString(depth, u'[') + QString(depth, u']');
    const QString deep = u"{\"records\":"_s + nested + u"}"_s;
    const QString laidOut = recordsText(deep);
    // The second bracket stands after four blanks: two of content indentation from the first
    // bracket and two of its own.
    EXPECT_TRUE(laidOut.startsWith(u"[\r\n    [\r\n"));
    EXPECT_TRUE(laidOut.endsWith(u"  ]\r\n]\r\n"));

    // 40,000 empty arrays six levels deep: 120 KB compact, millions of characters laid out.
    const QString manyEmpty = u"{\"records\":"_s + QString(5, u'[') + u"[],"_s.repeated(39999) +
                              u"[]"_s + QString(5, u']') + u"}"_s;
    // Not const, since the blanks and line ends are taken out of it below.
    QString manyLaidOut = recordsText(manyEmpty);
    // With 40,000 empty arrays, this means more than 50 characters on average for each, against
    // the three it has in the answer with its comma.
    EXPECT_GT(manyLaidOut.size(), 2'000'000);
    manyLaidOut.remove(u' ').remove(u'\r').remove(u'\n');
    // Without its blanks and line ends the layout must be the compact value again, so nothing was
    // lost or reordered. The 11 characters cut off in front are {"records": and the one at the end
    // is the closing brace.
    EXPECT_EQ(manyLaidOut, manyEmpty.sliced(11).chopped(1));

    // The depth is the one laid out without trouble above; what is added are 70,001 numbers at the
    // innermost level. Each gets a line of its own with the full indentation, so about 140 KB of
    // answer would grow by twice the depth in blanks for every number.
    const QString wide = u"{\"records\":"_s + QString(depth, u'[') + u"0,"_s.repeated(70'000) +
                         u"0"_s + QString(depth, u']') + u"}"_s;
    EXPECT_THROW(recordsText(wide), JsonFormatError);
}

} // namespace

} // namespace nifcheck
