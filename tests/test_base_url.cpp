/*
 * Checks how a typed address becomes one settled form: by the free function, through the client
 * that stores the result, and as the key of a service. A table of inputs and expected texts drives
 * the first part, and a separate test covers addresses without a host, which throw. The client
 * test calls the setter repeatedly on one object, so its order matters: later checks rely on the
 * address left by earlier calls.
 */
#include "lookup/address/BaseURL.h"
#include "lookup/address/LookupAddress.h"
#include "lookup/api/ERESTException.h"
#include "module/http/TRESTClient.h"

#include <gtest/gtest.h>

namespace nifcheck {

namespace {

struct Case {
    const char16_t* address;
    const char16_t* normalised;
};

class NormaliseBaseURLTest : public testing::TestWithParam<Case> {};

// More than the end can change: port 80 goes with http and port 443 with https, and an address
// typed without a scheme gets http.
TEST_P(NormaliseBaseURLTest, KeepsAllButTheEnd)
{
    const Case& c = GetParam();
    EXPECT_EQ(NormaliseBaseURL(QString::fromUtf16(c.address)), QString::fromUtf16(c.normalised));
}

// A fragment starts at the first hash sign. In q=12# it is empty and goes, but in q=1#2# it is 2#,
// so the last sign is part of it and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseBaseURLTest,
    testing::Values(Case{u"http://h/?json=1&q=123456789", u"http://h/?json=1&q=123456789"},
                    Case{u"http://h/?json=1&q=NIF", u"http://h/?json=1&q=NIF"},
                    Case{u"http://h/?json=1&q=", u"http://h/?json=1&q="},
                    // the end: slashes, blanks, an empty fragment
                    Case{u"http://h/?json=1&q=12345/", u"http://h/?json=1&q=12345"},
                    Case{u"http://h/?json=1&q=12345///", u"http://h/?json=1&q=12345"},
                    Case{u"http://h/?json=1&q=1234 ", u"http://h/?json=1&q=1234"},
                    // trimming comes before the slashes go, so blanks before a final slash stay
                    Case{u"http://h/?json=1&q=1234 \t/ ", u"http://h/?json=1&q=1234 \t"},
                    Case{u"http://h/?json=1&q=12#", u"http://h/?json=1&q=12"},
                    Case{u"http://h/?json=1&q=12 #", u"http://h/?json=1&q=12"},
                    Case{u"http://h/?json=1&q=1#2", u"http://h/?json=1&q=1#2"},
                    Case{u"http://h/?json=1&q=1#2#", u"http://h/?json=1&q=1#2#"},
                    // the typed text stays as typed inside the query
                    Case{u"http://h/?json=1&q= 1 &a=b%20\u00e9",
                         u"http://h/?json=1&q= 1 &a=b%20\u00e9"},
                    Case{u"http://h/?json=1&q=a?b/c", u"http://h/?json=1&q=a?b/c"},
                    // authority: default ports go, others stay; user and password stay
                    Case{u"http://h:80/?q=1", u"http://h/?q=1"},
                    Case{u"http://h:8080/?q=1", u"http://h:8080/?q=1"},
                    Case{u"https://h:443/x", u"https://h/x"},
                    Case{u"http://u:p@h/?q=1", u"http://u:p@h/?q=1"},
                    Case{u"http://[::1]:8080/?q=1", u"http://[::1]:8080/?q=1"},
                    Case{u"http://h/path/?", u"http://h/path"}, Case{u"h/?q=1", u"http://h/?q=1"},
                    // empty and blank texts
                    Case{u"", u""}, Case{u"  \t", u""}));

// A user name or a port does not stand in for a host. Blank text is a different case: it
// normalises to empty text without an exception.
TEST(NormaliseBaseURL, FailsWithoutAHost)
{
    for (const char16_t* address :
         {u"http:///?json=1&q=123456789", u"http://u@/?q=1", u"http://:80/"}) {
        try {
            NormaliseBaseURL(QString::fromUtf16(address));
            ADD_FAILURE() << "no failure for " << QString::fromUtf16(address).toStdString();
        } catch (const ERESTException& e) {
            EXPECT_STREQ(e.what(), "Host field is empty");
        }
    }
}

TEST(TRESTClientBaseURL, StoresTheNormalisedAddressAndKeepsItOnFailure)
{
    TRESTClient client;
    EXPECT_EQ(client.BaseURL(), QString());
    client.setBaseURL(u"http://h/?json=1&q=12345/"_qs);
    EXPECT_EQ(client.BaseURL(), u"http://h/?json=1&q=12345"_qs);
    // Setting an address that is already normalised changes nothing.
    client.setBaseURL(u"http://h/?json=1&q=12345"_qs);
    EXPECT_EQ(client.BaseURL(), u"http://h/?json=1&q=12345"_qs);
    EXPECT_THROW(client.setBaseURL(u"http:///?json=1&q=1"_qs), ERESTException);
    EXPECT_EQ(client.BaseURL(), u"http://h/?json=1&q=12345"_qs);
    // Blank text is no failure: it replaces the stored address with an empty one. The comparison
    // with QString() holds for null and empty strings alike.
    client.setBaseURL(u" "_qs);
    EXPECT_EQ(client.BaseURL(), QString());
}

} // namespace

// The service as the answer store and the request ledger key it: every spelling of one
// service is one, another port or path another.
TEST(ServiceAddress, EverySpellingOfOneServiceIsOne)
{
    // Scheme and host are compared without regard to case, so both end up in lower case here.
    for (const char* spelling :
         {"lookup.example", "HTTP://Lookup.Example/", "http://lookup.example:80",
          "lookup.example//", " http://LOOKUP.example:80/ "}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(ServiceAddress(QString::fromLatin1(spelling)), u"http://lookup.example");
    }
    EXPECT_EQ(ServiceAddress(QStringLiteral("HTTPS://h.example:443/")), u"https://h.example");
    EXPECT_EQ(ServiceAddress(QStringLiteral("https://h.example:8443")), u"https://h.example:8443");
    // The final slash goes but the capital in the path stays, so paths that differ in case are
    // different services.
    EXPECT_EQ(ServiceAddress(QStringLiteral("http://h.example/Api/")), u"http://h.example/Api");
}

} // namespace nifcheck
