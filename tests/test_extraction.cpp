// The six details of an answer as the lookup core reads it, fresh or kept: the table of
// answers that the window and nifcheck-cli lookup show alike, and records that hold
// nothing.
#include "lookup/api/NoRecord.h"
#include "module/core/ServiceAnswerReader.h"
#include "tests/support/DetailAnswers.h"
#include "tests/support/ExampleLookup.h"

#include <gtest/gtest.h>

#include <exception>

namespace nifcheck {

namespace {

ServiceAnswer answerOf(const QByteArray& contentType, const QByteArray& body)
{
    ServiceAnswer answer;
    answer.contentType = QString::fromLatin1(contentType);
    answer.body = body;
    return answer;
}

// Copied into a QStringList, the details are compared with the expected list in one check that
// covers count, order and text.
QStringList detailsOf(const LookupResult& result)
{
    return QStringList(result.details.begin(), result.details.end());
}

TEST(RecordDetails, AreTheValuesAsTheServiceWroteThem)
{
    // One reader takes all the answers in turn, so a detail left over from one would show up in
    // the next.
    ServiceAnswerReader reader;
    for (const DetailAnswer& c : DetailAnswers()) {
        SCOPED_TRACE(c.name);
        // An exception counts against its own case only, and the loop goes on to the next.
        try {
            const LookupResult result = reader.read(answerOf(c.contentType, c.body));
            EXPECT_EQ(detailsOf(result), c.details);
            EXPECT_TRUE(result.recordsText.startsWith(u"{\r\n")) << "laid out as before";
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

TEST(RecordDetails, OfTheExampleAnswer)
{
    ServiceAnswerReader reader;
    const LookupResult result = reader.read(answerOf("application/json", ExampleAnswerBody()));
    EXPECT_EQ(detailsOf(result), ExampleDetails);
}

TEST(RecordDetails, RecordsThatHoldNothingAreNoRecord)
{
    ServiceAnswerReader reader;
    for (const EmptyRecordsAnswer& c : EmptyRecordsAnswers()) {
        SCOPED_TRACE(c.name);
        // The records go in as raw JSON: [] would give the body {"records":[]}.
        const QByteArray body = R"({"records":)" + c.records + "}";
        try {
            reader.read(answerOf("application/json", body));
            // Reached only if read returned instead of throwing. An exception that is not a
            // NoRecord passes this handler and ends the test at that case.
            ADD_FAILURE() << "read as found";
        } catch (const NoRecord& failure) {
            EXPECT_EQ(QString::fromUtf8(failure.what()), NoRecordMessage);
        }
    }
}

} // namespace

} // namespace nifcheck
