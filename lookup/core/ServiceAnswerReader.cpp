/*
 * Turns an answer that has already been received into the records text, its JSON and the six
 * details, without any network access. The status is judged first, then the records are looked
 * for, and only when there are none is the body searched for the service's own message.
 */
#include "ServiceAnswerReader.h"

#include "BodyText.h"
#include "ERESTException.h"
#include "ReadRootElement.h"
#include "ResponseKeys.h"
#include "ServiceRefusal.h"
#include "TJson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <utility>

namespace {

template <std::size_t... Row>
std::array<DetailPattern, 6> compilePatterns(std::index_sequence<Row...>)
{
    return {DetailPattern(QStringView(ResponseKeys[Row]))...};
}

// The service's message in an answer {"result":"error","message":"..."}; empty otherwise.
QString errorMessageOf(const QString& content)
{
    // A body that is not a JSON object gives an empty object, and a missing or non-string member
    // gives an empty text, so each of these ends in the empty message.
    const QJsonObject answer = QJsonDocument::fromJson(content.toUtf8()).object();
    if (answer.value(QLatin1StringView("result")).toString() != QLatin1StringView("error"))
        return {};
    return answer.value(QLatin1StringView("message")).toString();
}

} // namespace

ServiceAnswerReader::ServiceAnswerReader()
    : patterns_(compilePatterns(std::make_index_sequence<ResponseKeys.size()>()))
{
}

LookupResult ServiceAnswerReader::read(const ServiceAnswer& answer)
{
    // Statuses below 500 are read like a success: a 404 whose body holds records still gives a
    // result.
    if (answer.statusCode >= 500)
        throw ERESTException(answer.statusLine);
    const QString content = BodyText(answer.body, answer.contentType);
    const std::unique_ptr<JsonValue> records =
        ReadRootElement(content, QStringLiteral("records"));
    if (!records) {
        if (const QString message = errorMessageOf(content); !message.isEmpty())
            throw ServiceRefusal(message);
        throw std::runtime_error("The answer holds no records.");
    }
    LookupResult result;
    result.recordsText = TJson::Format(records.get());
    result.recordsJson = records->toJson();
    for (std::size_t row = 0; row < ResponseKeys.size(); ++row)
        result.details[row] = ExtrairDetalhe(result.recordsText, patterns_[row]);
    return result;
}
