#include "module/core/ServiceAnswerReader.h"

#include "lookup/api/ERESTException.h"
#include "lookup/api/NoRecord.h"
#include "lookup/api/ServiceRefusal.h"
#include "lookup/json/ReadRootElement.h"
#include "lookup/json/TJson.h"
#include "module/extraction/RecordDetails.h"
#include "module/http/BodyText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace nifcheck {

namespace {

// The service's message in an answer {"result":"error","message":"..."}; empty otherwise.
QString errorMessageOf(const QString& content)
{
    const QJsonObject answer = QJsonDocument::fromJson(content.toUtf8()).object();
    if (answer.value(QLatin1StringView("result")).toString() != QLatin1StringView("error"))
        return {};
    return answer.value(QLatin1StringView("message")).toString();
}

// Records hold a record when they are an object or array with some data inside.
bool holdsRecord(const JsonValue* records)
{
    return records &&
           (records->kind() == JsonValue::Kind::Object ||
            records->kind() == JsonValue::Kind::Array) &&
           records->holdsData();
}

} // namespace

LookupResult ServiceAnswerReader::read(ServiceAnswer answer, RecordForms forms)
{
    if (answer.statusCode >= 500)
        throw ERESTException(answer.statusLine);
    const QString content = BodyText(answer.body, answer.contentType);
    answer.body.clear(); // only the text is read from here on
    std::unique_ptr<JsonValue> records = ReadRootElement(content, QStringLiteral("records"));
    if (!holdsRecord(records.get())) {
        if (const QString message = errorMessageOf(content); !message.isEmpty())
            throw ServiceRefusal(message);
        if (!records)
            throw std::runtime_error("The answer holds no records.");
        throw NoRecord();
    }
    // The number's own record when the records name one by it; else the whole records.
    const std::unique_ptr<JsonValue> own =
        answer.number.isEmpty() ? nullptr : records->member(answer.number);
    LookupResult result;
    result.recordsText = forms.text ? TJson::Format(records.get()) : QString();
    result.details = RecordDetails(own ? *own : *records);
    if (forms.value)
        result.records = std::move(records);
    return result;
}

} // namespace nifcheck
