// The body text of an answer: the charset named by Content-Type, its lookup among
// the registered names and aliases, and the fallback to one character per byte.
#include "module/http/BodyText.h"

#include <gtest/gtest.h>

namespace nifcheck {

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct TextCase {
    const char* contentType;
    QByteArray body;
    const char16_t* text;
};

class BodyTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(BodyTextTest, DecodesByTheNamedCharset)
{
    const TextCase& c = GetParam();
    // Built from the view: QString::fromUtf16 would take a leading U+FEFF for a byte-order mark.
    EXPECT_EQ(BodyText(c.body, QString::fromLatin1(c.contentType)), QStringView(c.text).toString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyTextTest,
    testing::Values(TextCase{"text/plain; charset=ISO-8859-1", "caf\xe9", u"caf\u00e9"},
                    TextCase{"text/plain;CHARSET=iso-8859-1", "caf\xe9", u"caf\u00e9"},
                    // registered aliases count, without regard to case
                    TextCase{"text/plain; charset=Latin1", "caf\xe9", u"caf\u00e9"},
                    TextCase{"text/plain; charset=windows-1252", "\x80", u"\u20ac"},
                    TextCase{"text/plain; charset=koi8-r", "\xc1", u"\u0430"},
                    TextCase{"text/plain; charset=UTF-16LE", QByteArray("h\0i\0", 4), u"hi"},
                    // no charset: UTF-8
                    TextCase{"application/json", "caf\xc3\xa9", u"caf\u00e9"},
                    TextCase{"", "caf\xc3\xa9", u"caf\u00e9"},
                    TextCase{"text/plain; charset=", "caf\xc3\xa9", u"caf\u00e9"},
                    TextCase{"text/plain; charsetless", "caf\xc3\xa9", u"caf\u00e9"},
                    TextCase{"text/plain; charset=a=b", "caf\xc3\xa9", u"caf\u00e9"},
                    // blanks and controls around the name go; inside a piece's front, too
                    TextCase{"text/plain;\t charset = iso-8859-1 \t", "\xe9", u"\u00e9"},
                    // a UTF-8 byte-order mark stays
                    TextCase{"application/json; charset=utf-8", "\xef\xbb\xbf{}", u"\ufeff{}"},
                    TextCase{"application/json", "\xef\xbb\xbf{}", u"\ufeff{}"},
                    // a quoted name is read without its quotes
                    TextCase{"application/json; charset=\"utf-8\"", "Jos\xc3\xa9", u"Jos\u00e9"},
                    TextCase{"text/plain; charset= \"ISO-8859-1\" ", "\xe9", u"\u00e9"},
                    // an unknown name, or a quote left open: one character per byte
                    TextCase{"text/plain; charset=x-nowhere", "caf\xc3\xa9", u"caf\u00c3\u00a9"},
                    TextCase{"text/plain; charset=\"utf-8", "caf\xc3\xa9", u"caf\u00c3\u00a9"},
                    TextCase{"text/plain; charset=\"", "caf\xc3\xa9", u"caf\u00c3\u00a9"},
                    TextCase{"text/plain; charset=utf8", "\xc3\xa9", u"\u00c3\u00a9"},
                    TextCase{"text/plain; charset=utf-8x", "\xc3\xa9", u"\u00c3\u00a9"},
                    TextCase{"text/plain; charset=utf\xe9-8", "\xc3\xa9", u"\u00c3\u00a9"},
                    // the first charset piece decides, even when a later one would do
                    TextCase{"text/plain; charset=x-nowhere; charset=utf-8", "\xc3\xa9",
                             u"\u00c3\u00a9"},
                    TextCase{"text/plain; charset=a=b; charset=iso-8859-1", "\xc3\xa9", u"\u00e9"},
                    // broken UTF-8 becomes replacement characters, not a failure
                    TextCase{"text/plain; charset=utf-8", "a\xff", u"a\ufffd"}));

struct NameCase {
    const char* contentType;
    const char* charsetName;
    const char* withoutCharset;
};

class ContentTypeTest : public testing::TestWithParam<NameCase> {};

TEST_P(ContentTypeTest, SplitsTheCharsetFromTheRest)
{
    const NameCase& c = GetParam();
    const QString contentType = QString::fromLatin1(c.contentType);
    EXPECT_EQ(CharsetName(contentType).toStdString(), c.charsetName);
    EXPECT_EQ(ContentTypeWithoutCharset(contentType).toStdString(), c.withoutCharset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeTest,
    testing::Values(NameCase{"application/json; charset=utf-8", "utf-8", "application/json"},
                    NameCase{"text/plain; charset=\"utf-8\"; format=flowed", "utf-8",
                             "text/plain; format=flowed"},
                    NameCase{"charset=latin1;text/plain", "latin1", "text/plain"},
                    NameCase{"text/plain; charset=a=b", "", "text/plain"},
                    NameCase{"text/plain; Charset = koi8-r ", "koi8-r", "text/plain"},
                    NameCase{"text/html", "", "text/html"}, NameCase{"", "", ""}));

TEST(CharsetSupport, TellsUnregisteredNamesFromUsableOnes)
{
    EXPECT_EQ(SupportOf(u"UTF-8"_qs), CharsetSupport::Usable);
    EXPECT_EQ(SupportOf(u"iso_8859-1:1987"_qs), CharsetSupport::Usable);
    EXPECT_EQ(SupportOf(u"csISOLatin1"_qs), CharsetSupport::Usable);
    for (const QString& name : {u""_qs, u"x-nowhere"_qs, u"\"utf-8\""_qs, u"utf 8"_qs,
                                u"u\u0308tf-8"_qs, QStringView(u"utf-8\0", 6).toString()}) {
        EXPECT_EQ(SupportOf(name), CharsetSupport::Unregistered) << name.toStdString();
    }
}

} // namespace

} // namespace nifcheck
