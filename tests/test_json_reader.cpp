// The JSON reader and the compact form: what is read, what is refused, and how each kind of
// value is written back.
#include "lookup/json/JsonReader.h"
#include "lookup/json/JsonValue.h"

#include <QJsonDocument>
#include <QStringList>
#include <gtest/gtest.h>

#include <string_view>

namespace nifcheck {

namespace {

using namespace std::literals;

// Every code unit as written; a leading U+FEFF stays.
QString text(std::u16string_view view)
{
    // The explicit length keeps a U+0000 inside the view; without it the text would end there.
    return QString(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
}

// The text to read and the exact text that ToString must give for it.
struct CompactCase {
    const char* name;
    std::u16string_view json;
    std::u16string_view compact;
};

class CompactFormTest : public testing::TestWithParam<CompactCase> {};

TEST_P(CompactFormTest, WritesWhatWasRead)
{
    // A case's view points into a string literal, so it stays valid for the whole run, while the
    // QString made here is a temporary that is gone before ToString is called.
    const std::unique_ptr<JsonValue> value = JsonReader::read(text(GetParam().json));
    // Stops the case here on a refused text, since the next line dereferences the value.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ToString(), text(GetParam().compact));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactFormTest,
    testing::Values(
        CompactCase{"OrderAndRepeatedNamesKept", uR"({"b":1,"a":2,"b":3,"":4})",
                    uR"({"b":1,"a":2,"b":3,"":4})"},
        CompactCase{"WhitespaceDropped",
                    u" {\t\"a\" :\r\n[ 1 , { } , [ ] ] ,\n\"b\": { \"c\" : null } } \r\n",
                    uR"({"a":[1,{},[]],"b":{"c":null}})"},
        CompactCase{"NumbersAsWritten",
                    uR"([1.50,2E3,-0,0.0e+00,1e-7,-12.5E-3,123456789012345678901234567890])",
                    uR"([1.50,2E3,-0,0.0e+00,1e-7,-12.5E-3,123456789012345678901234567890])"},
        CompactCase{"Literals", u"[true,false,null]", u"[true,false,null]"},
        // only the double quote is escaped again; slash, backslash and control characters are plain
        CompactCase{"Escapes", uR"(["\"\\\/\b\f\n\r\t"])", u"[\"\\\"\\/\b\f\n\r\t\"]"},
        CompactCase{"EscapedNames", uR"({"a\"b\/":"\u00c9vora"})", u"{\"a\\\"b/\":\"\u00c9vora\"}"},
        CompactCase{"UnicodeEscapesAreCodeUnits", uR"(["\ud83d\ude00\uD83D\uDE00","\u0000"])",
                    u"[\"\U0001F600\U0001F600\",\"\0\"]"sv},
        CompactCase{"LoneSurrogateEscapeKept", uR"(["\udc00x"])", u"[\"\xDC00x\"]"},
        CompactCase{"RawCharactersKept", u"[\"a\tb\nc\x01\x7F\u00e9\xD800\U0001F600\"]",
                    u"[\"a\tb\nc\x01\x7F\u00e9\xD800\U0001F600\"]"},
        CompactCase{"StringBrackets", uR"(["{[,:]}"])", uR"(["{[,:]}"])"},
        CompactCase{"ScalarTopLevel", u" \"a\" ", u"\"a\""},
        CompactCase{"ByteOrderMarkSkipped", u"\xFEFF{\"a\":1}", uR"({"a":1})"}),
    [](const testing::TestParamInfo<CompactCase>& info) { return info.param.name; });

// No expected text is needed: a refusal has a single outcome, the null pointer.
struct RefusedCase {
    const char* name;
    std::u16string_view json;
};

class RefusedTextTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTextTest, IsNotJson)
{
    EXPECT_EQ(JsonReader::read(text(GetParam().json)), nullptr);
}

// In "NoBreakSpace" the blank after \x00A0 ends the hexadecimal escape, which would otherwise take
// in the digit 1. That blank is ordinary JSON whitespace, so the refusal is due to U+00A0. Several
// cases begin with a complete value, such as [1][2], and show that read must reach the end of the
// text before it accepts anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTextTest,
    testing::Values(
        RefusedCase{"Empty", u""}, RefusedCase{"Blank", u" \r\n\t"},
        RefusedCase{"ByteOrderMarkAlone", u"\xFEFF"},
        RefusedCase{"TwoByteOrderMarks", u"\xFEFF\xFEFF{}"},
        RefusedCase{"Html", u"<html><body>Erro</body></html>"},
        RefusedCase{"TextAfterObject", u"{\"a\":1} x"}, RefusedCase{"SecondValue", u"[1][2]"},
        RefusedCase{"NoBreakSpace", u"{\"a\":\x00A0 1}"}, RefusedCase{"FormFeed", u"{\"a\":\f1}"},
        RefusedCase{"UnknownEscape", uR"(["\x"])"},
        RefusedCase{"ShortUnicodeEscape", uR"(["\u12"])"},
        RefusedCase{"NonHexUnicodeEscape", uR"(["\u12G4"])"},
        RefusedCase{"BackslashAtEnd", u"[\"\\"}, RefusedCase{"Unterminated", u"{\"a\":\"abc"},
        RefusedCase{"MissingComma", u"{\"a\":1 \"b\":2}"},
        RefusedCase{"MissingColon", u"{\"a\" 1}"},
        RefusedCase{"TrailingCommaInObject", u"{\"a\":1,}"},
        RefusedCase{"TrailingCommaInArray", u"[1,]"}, RefusedCase{"UnquotedName", u"{a:1}"},
        RefusedCase{"SingleQuotes", u"{'a':1}"}, RefusedCase{"Unclosed", u"{\"a\":[1"},
        RefusedCase{"LeadingZero", u"[01]"}, RefusedCase{"NoFractionDigits", u"[1.]"},
        RefusedCase{"NoIntegerDigits", u"[.5]"}, RefusedCase{"PlusSign", u"[+1]"},
        RefusedCase{"MinusAlone", u"[-]"}, RefusedCase{"NoExponentDigits", u"[1e+]"},
        RefusedCase{"Hexadecimal", u"[0x10]"}, RefusedCase{"NaN", u"[NaN]"},
        RefusedCase{"CapitalLiteral", u"[True]"}, RefusedCase{"ShortLiteral", u"[nul]"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A depth of 2 gives [[]], which is complete JSON, so that only the depth can be the reason for a
// refusal.
QString nestedArrays(int depth)
{
    return QString(depth, u'[') + QString(depth, u']');
}

TEST(JsonReaderTest, NestingIsBounded)
{
    // The limit is inclusive: exactly MaxDepth open arrays are read, and one more is refused.
    EXPECT_NE(JsonReader::read(nestedArrays(JsonReader::MaxDepth)), nullptr);
    EXPECT_EQ(JsonReader::read(nestedArrays(JsonReader::MaxDepth + 1)), nullptr);
    // This text and the next are never closed and would be refused at any depth. They check that
    // read comes back with null on huge nesting, where recursion without a limit could exhaust the
    // stack.
    EXPECT_EQ(JsonReader::read(QString(1'000'000, u'[')), nullptr);
    // The same for objects: each repetition opens one more object as the value of a member with an
    // empty name.
    EXPECT_EQ(JsonReader::read(text(u"{\"\":").repeated(300'000)), nullptr);
}

TEST(JsonReaderTest, KindsOfValues)
{
    // Each text is the shortest of its kind or close to it; true and false are kinds of their own,
    // not one kind with a flag.
    const std::pair<std::u16string_view, JsonValue::Kind> cases[] = {
        {u"{}", JsonValue::Kind::Object},   {u"[]", JsonValue::Kind::Array},
        {u"\"\"", JsonValue::Kind::String}, {u"0", JsonValue::Kind::Number},
        {u"true", JsonValue::Kind::True},   {u"false", JsonValue::Kind::False},
        {u"null", JsonValue::Kind::Null},
    };
    for (const auto& [json, kind] : cases) {
        const std::unique_ptr<JsonValue> value = JsonReader::read(text(json));
        // A null here ends the whole test, not just this round of the loop, so the message names
        // the text at fault.
        ASSERT_NE(value, nullptr) << text(json).toStdString();
        EXPECT_EQ(value->kind(), kind) << text(json).toStdString();
    }
}

// The value shares the text it was read from; changing or dropping that text leaves it as read.
TEST(JsonReaderTest, ValueOutlivesItsText)
{
    // Not const, because the test overwrites it below. It mixes a plain string, an escaped one and
    // a number, so both copied and decoded characters are checked.
    QString json = text(uR"({"a":["Rua Nova","x\/y",1.50]})");
    const std::unique_ptr<JsonValue> value = JsonReader::read(json);
    ASSERT_NE(value, nullptr);
    // Overwriting comes before clearing: a value that still pointed into this string would then
    // show # characters, while clearing alone might leave the old ones readable in memory.
    json.fill(u'#');
    json.clear();
    EXPECT_EQ(value->ToString(), text(uR"({"a":["Rua Nova","x/y",1.50]})"));
}

// Standard JSON reads back, with any reader, as the value that was read; numbers keep their
// characters.
TEST(JsonReaderTest, StandardJsonReadsBackAsTheSameValue)
{
    // The string holds \\s on purpose. ToString would write it with a single backslash, and \s is
    // no JSON escape, so this round trip needs toJson.
    const QString json = text(uR"({"a":"q\"b\\s\/\n\t\u0001\u00e9","n":[1.50,-0,2e3],"o":{},)"
                              uR"("t":true,"f":false,"z":null,"a":"repeated"})");
    const std::unique_ptr<JsonValue> value = JsonReader::read(json);
    ASSERT_NE(value, nullptr);
    const QString written = value->toJson();
    // Comparing parsed documents ignores how an escape or a number is spelled, for instance 1.50
    // against 1.5. The spelling of the numbers is therefore checked separately below.
    EXPECT_EQ(QJsonDocument::fromJson(written.toUtf8()), QJsonDocument::fromJson(json.toUtf8()))
        << written.toStdString();
    EXPECT_TRUE(written.contains(u"[1.50,-0,2e3]")) << written.toStdString();
    // Writing is stable: reading the written text and writing it again changes no character.
    EXPECT_EQ(JsonReader::read(written)->toJson(), written);
}

// Members are found by name, the first of a repeated name; an object of one member gives it,
// and an array of one element.
TEST(JsonReaderTest, MembersByNameAndTheSoleItem)
{
    const std::unique_ptr<JsonValue> value =
        JsonReader::read(text(uR"({"a":{"b":"x"},"c":7,"a":1})"));
    ASSERT_NE(value, nullptr);
    // Gives the object and not the 1 of the later member with the same name.
    const std::unique_ptr<JsonValue> a = value->member(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->toJson(), text(uR"({"b":"x"})"));
    // For an object, soleItem gives the member's value without its name, and scalarText gives a
    // string without its quotes.
    EXPECT_EQ(a->soleItem()->scalarText(), u"x");
    EXPECT_EQ(value->member(u"c")->scalarText(), u"7");
    EXPECT_EQ(value->member(u"d"), nullptr);
    // Null, because there are three members; the repeated name does not make them fewer.
    EXPECT_EQ(value->soleItem(), nullptr);
    // Asking a number for a member gives null and is no error, so lookups can be tried on any kind
    // of value.
    EXPECT_EQ(value->member(u"c")->member(u"x"), nullptr);
    EXPECT_EQ(JsonReader::read(text(u"{}"))->soleItem(), nullptr);
    EXPECT_EQ(JsonReader::read(text(uR"([{"b":"x"}])"))->soleItem()->toJson(),
              text(uR"({"b":"x"})"));
    EXPECT_EQ(JsonReader::read(text(u"[1,2]"))->soleItem(), nullptr);
    EXPECT_EQ(JsonReader::read(text(u"[]"))->soleItem(), nullptr);
    EXPECT_EQ(value->toJson(), text(uR"({"a":{"b":"x"},"c":7,"a":1})")); // left whole
}

// A member or an element is a view of the value it was found in: it keeps what was read once
// that value is gone, and reads and writes only its own part.
TEST(JsonReaderTest, MembersAreViewsThatOutliveTheirValue)
{
    // Declared outside the block so that it is still there when the value it came from has been
    // destroyed.
    std::unique_ptr<JsonValue> b;
    {
        const std::unique_ptr<JsonValue> value = JsonReader::read(
            text(uR"({"a":[{"x":null}],"b":{"c":"\u00e9t\u00e9","d":[null]},"e":"after"})"));
        ASSERT_NE(value, nullptr);
        b = value->member(u"b");
        // Nulls do not count as data, however deep they lie: this array holds an object whose one
        // member is null.
        EXPECT_FALSE(value->member(u"a")->holdsData());
        EXPECT_EQ(value->member(u"a")->soleItem()->toJson(), text(uR"({"x":null})"));
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->toJson(), text(u"{\"c\":\"\u00e9t\u00e9\",\"d\":[null]}"));
    EXPECT_EQ(b->member(u"c")->scalarText(), u"\u00e9t\u00e9");
    EXPECT_EQ(b->member(u"e"), nullptr); // the member after it is not its own
    QStringList names;
    // Members are visited in the order of the text, and the visit ends at the view's own closing
    // brace, before "e".
    b->forEachMember(
        [&names](QStringView name, JsonValue::MemberValue) { names.append(name.toString()); });
    EXPECT_EQ(names, QStringList({QStringLiteral("c"), QStringLiteral("d")}));
    // One string among the members is enough, although "d" holds nothing but a null.
    EXPECT_TRUE(b->holdsData());
    EXPECT_FALSE(b->member(u"d")->holdsData());
}

} // namespace

} // namespace nifcheck
