/*
 * Holds tables of lookup answers as raw JSON text, and turns each entry into an answer that the
 * loopback server can give. The detail cases pair a body with the field values expected from it;
 * the empty cases vary only the "records" value. Bodies are written as text and not built by a
 * JSON library, because escapes, number spelling, member order and raw bytes are what the cases
 * are about.
 */
#include "tests/support/DetailAnswers.h"

#include "tests/support/ExampleLookup.h"

namespace nifcheck {

namespace {

const QByteArray Json = "application/json; charset=utf-8";

// Puts `value` in as it stands, without checking or escaping: "[]" gives
// {"result":"success","records":[]}.
QByteArray records(const QByteArray& value)
{
    return R"({"result":"success","records":)" + value + "}";
}

} // namespace

const std::vector<DetailAnswer>& DetailAnswers()
{
    static const std::vector<DetailAnswer> answers = {
        {"quotes and a quote before a comma inside values",
         Json,
         records(
             R"({"500000000":{"title":"Padaria \"A Fornalha\", Lda",)"
             R"("address":"Rua \"Nova\"","city":"\",\"","email":"\"","phone":"","website":"\"\""}})"),
         {R"(Padaria "A Fornalha", Lda)", R"(Rua "Nova")", R"(",")", R"(")", "", R"("")"}},
        {"commas and brackets inside quotes",
         Json,
         records(R"({"a":{"title":"Alfa \"Beta, Gama\" Lda","address":"Rua [1], {2}",)"
                 R"("city":"a,b","email":"x@y.pt","phone":"(+351) 220 000 000","website":"]}"}})"),
         {R"(Alfa "Beta, Gama" Lda)", "Rua [1], {2}", "a,b", "x@y.pt", "(+351) 220 000 000", "]}"}},
        {"backslashes and \\u escapes",
         Json,
         records(R"({"a":{"title":"C:\\pasta\\","address":"Jos\u00e9 \ud83d\ude00",)"
                 R"("city":"\/x","email":"a\\\"b","phone":"\u0041","website":"\\u0041"}})"),
         {"C:\\pasta\\", QString::fromUtf8("José 😀"), "/x", "a\\\"b", "A", "\\u0041"}},
        {"values last in their objects",
         Json,
         records(R"({"a":{"x":1,"title":"T"},"b":{"y":[],"address":"Av. 1"},)"
                 R"("c":[{"city":"Porto"}],"d":{"email":"e@x.pt"},"e":{"phone":"1"},)"
                 R"("f":{"website":"w.pt"}})"),
         {"T", "Av. 1", "Porto", "e@x.pt", "1", "w.pt"}},
        {"numbers, true and false as written",
         Json,
         records(R"({"a":{"title":-0.5,"address":1.50E3,"city":true,"email":false,)"
                 R"("phone":220000000,"website":0}})"),
         {"-0.5", "1.50E3", "true", "false", "220000000", "0"}},
        {"null, objects and arrays as values",
         Json,
         records(R"({"a":{"title":null,"address":{"street":"Rua"},"city":[],"email":{},)"
                 R"("phone":["1"],"website":null}})"),
         {"", "", "", "", "", ""}},
        {"names that end with a key's name and values that are a key's name",
         Json,
         records(R"({"a":{"subtitle":"Sub","note":"old city","x":"title","mytitle":"M",)"
                 R"("title":"Main","city":"Lisboa","e-mail":"no","email":"yes","phones":"9",)"
                 R"("Website":"W"}})"),
         {"Main", "", "Lisboa", "yes", "", ""}},
        {"the first member in the order of the text, at any depth",
         Json,
         records(R"({"a":{"b":{"title":"Inner"}},"title":"Outer","city":"First",)"
                 R"("c":{"city":"Second"},"d":[{"phone":"1"},{"phone":"2"}],)"
                 R"("email":"e","email":"f"})"),
         {"Inner", "", "First", "e", "1", ""}},
        {"line breaks of every kind as one blank, a tab kept",
         Json,
         records(R"({"a":{"title":"A\r\nB\rC\nD)"
                 "\x0b"
                 R"(E\fF)"
                 "\xc2\x85G\xe2\x80\xa8H\xe2\x80\xa9I"
                 R"(\tJ","address":"\n\nx\r\n"}})"),
         {"A B C D E F G H I\tJ", "  x ", "", "", "", ""}},
        {"a quoted charset name",
         "application/json; charset=\"utf-8\"",
         records("{\"a\":{\"title\":\"Jos\xc3\xa9\",\"city\":\"\xc3\x89vora\"}}"),
         {QString::fromUtf8("José"), "", QString::fromUtf8("Évora"), "", "", ""}},
        {"a quoted single-byte charset name",
         "application/json;charset=\"ISO-8859-1\"",
         records("{\"a\":{\"title\":\"Jos\xe9\"}}"),
         {QString::fromUtf8("José"), "", "", "", "", ""}},
    };
    return answers;
}

const std::vector<EmptyRecordsAnswer>& EmptyRecordsAnswers()
{
    // Each value is JSON text for "records", so the string case keeps its own quotes. The last
    // case has members, but nothing in them gives a field a value.
    static const std::vector<EmptyRecordsAnswer> answers = {
        {"empty object", "{}"},
        {"empty array", "[]"},
        {"null", "null"},
        {"string", R"("500000000")"},
        {"number", "0"},
        {"false", "false"},
        {"only empty values inside", R"({"500000000":{},"x":[null,[]]})"},
    };
    return answers;
}

LoopbackServer::Answer ServedAnswer(const DetailAnswer& answer)
{
    // The content type comes from the case, since the charset cases depend on how it is quoted;
    // the body already has its "records" wrapper.
    return AnswerOf("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType + "\r\n", answer.body);
}

LoopbackServer::Answer ServedAnswer(const EmptyRecordsAnswer& answer)
{
    // Here the wrapper is added only now, as the table keeps the bare value.
    return JsonAnswer(records(answer.records));
}

} // namespace nifcheck
