/*
 * Turns the body of one VIES answer into a ViesVerdict by a fixed row of checks: size, JSON shape,
 * error code, status, the "valid" member, then the echoed number. The first check that fails ends
 * the reading with a Failed verdict, so Registered or NotRegistered is set only after all of them
 * have passed. Faults of the answer itself are final, an error code takes its kind from the table
 * in ViesErrors, and an exchange without an answer is retryable.
 */
#include "lookup/vies/ViesAnswerReading.h"

#include "lookup/json/JsonReader.h"

#include <memory>

namespace nifcheck {

namespace {

ViesVerdict failed(const QString& reason, ViesFailureKind kind = ViesFailureKind::Final)
{
    ViesVerdict verdict;
    verdict.reason = reason;
    verdict.failure = kind;
    return verdict;
}

ViesVerdict refused(const QString& why)
{
    return failed(QStringLiteral("the answer is not VIES's answer: %1").arg(why));
}

QString stringMember(const JsonValue& object, QStringView name)
{
    const std::unique_ptr<JsonValue> value = object.member(name);
    if (!value || value->kind() != JsonValue::Kind::String)
        return {};
    return value->scalarText().toString();
}

// "---" and blanks stand for a detail VIES does not know.
QString knownDetail(QString text)
{
    text = text.trimmed();
    return text == u"---" ? QString() : text;
}

// The first "error" of "errorWrappers"; empty when there is none.
QString firstErrorCode(const JsonValue& answer)
{
    const std::unique_ptr<JsonValue> wrappers = answer.member(u"errorWrappers");
    if (!wrappers)
        return {};
    // Wrappers that hold no non-empty "error" string give "UNKNOWN", so {"errorWrappers":[]} still
    // fails; an empty result means the member is absent.
    QString code;
    wrappers->forEachMember([&](QStringView name, const JsonValue::MemberValue& value) {
        if (code.isEmpty() && name == u"error" && value.kind == JsonValue::Kind::String)
            code = value.text.toString();
    });
    return code.isEmpty() ? QStringLiteral("UNKNOWN") : code;
}

} // namespace

ViesVerdict viesExchangeFailed(const QString& reason)
{
    return failed(reason, ViesFailureKind::Retryable);
}

ViesVerdict readViesAnswer(const QString& number, int statusCode, const QByteArray& body)
{
    // Counted in bytes before decoding; a body of exactly 65536 bytes is still read.
    if (body.size() > MaxViesAnswerBytes)
        return refused(QStringLiteral("it is larger than %1 bytes").arg(MaxViesAnswerBytes));
    const QString text = QString::fromUtf8(body);
    const std::unique_ptr<JsonValue> answer = JsonReader::read(text);
    if (!answer || answer->kind() != JsonValue::Kind::Object)
        return refused(QStringLiteral("it is not a JSON object (status %1)").arg(statusCode));

    // Comes before the status check: status 500 with MS_UNAVAILABLE stays retryable instead of
    // becoming a final refusal.
    if (const QString code = firstErrorCode(*answer); !code.isEmpty()) {
        ViesVerdict verdict = failed(viesErrorReason(code), kindOfViesError(code));
        verdict.errorCode = code;
        return verdict;
    }
    if (statusCode != 200)
        return refused(QStringLiteral("status %1 without an error code").arg(statusCode));

    const std::unique_ptr<JsonValue> valid = answer->member(u"valid");
    if (!valid ||
        (valid->kind() != JsonValue::Kind::True && valid->kind() != JsonValue::Kind::False))
        return refused(QStringLiteral("it says neither valid nor not valid"));
    const QString country = stringMember(*answer, u"countryCode");
    QString echoed = stringMember(*answer, u"vatNumber");
    // `number` carries no prefix, so an echoed "PT123456789" is compared as "123456789". A missing
    // country passes the check below, a missing vatNumber does not.
    if (echoed.startsWith(u"PT"))
        echoed.remove(0, 2);
    if ((!country.isEmpty() && country != u"PT") || echoed != number)
        return refused(
            QStringLiteral("it answers for another number (%1%2)").arg(country, echoed.left(20)));

    ViesVerdict verdict;
    verdict.kind = valid->kind() == JsonValue::Kind::True ? ViesVerdict::Kind::Registered
                                                          : ViesVerdict::Kind::NotRegistered;
    verdict.name = knownDetail(stringMember(*answer, u"name"));
    verdict.address = knownDetail(stringMember(*answer, u"address"));
    // An offset is converted, 12:00+02:00 becoming 10:00 UTC; a missing or unreadable date stays
    // invalid without failing the verdict.
    verdict.requestDate =
        QDateTime::fromString(stringMember(*answer, u"requestDate"), Qt::ISODateWithMs).toUTC();
    verdict.consultationNumber = stringMember(*answer, u"requestIdentifier").trimmed();
    return verdict;
}

} // namespace nifcheck
