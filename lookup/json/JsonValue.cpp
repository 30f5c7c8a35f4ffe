#include "JsonValue.h"

void JsonValue::appendString(QString& json, QStringView text)
{
    json += u'"';
    appendEscaped(json, text);
    json += u'"';
}

// The escapes that standard JSON requires within a string. The runs between escapes go out
// whole: most text needs none.
void JsonValue::appendEscaped(QString& json, QStringView text)
{
    const QChar* run = text.begin();
    for (const QChar* c = run; c != text.end(); ++c) {
        const char16_t unit = c->unicode();
        // Control characters (C0, DEL, C1) are escaped: a terminal reading the text runs none.
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && (unit < 0x7F || unit > 0x9F))
            continue;
        json += QStringView(run, c);
        run = c + 1;
        switch (unit) {
        case u'"':
            json += QLatin1StringView("\\\"");
            break;
        case u'\\':
            json += QLatin1StringView("\\\\");
            break;
        case u'\n':
            json += QLatin1StringView("\\n");
            break;
        case u'\r':
            json += QLatin1StringView("\\r");
            break;
        case u'\t':
            json += QLatin1StringView("\\t");
            break;
        default:
            json += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        }
    }
    json += QStringView(run, text.end());
}

JsonValue::JsonValue(QString source, QString decodedTexts, std::vector<Node> nodes)
    : source_(std::move(source)), decodedTexts_(std::move(decodedTexts)), nodes_(std::move(nodes))
{
}

QString JsonValue::ToString() const
{
    QString compact;
    writeCompact([&compact](auto piece) { compact.append(piece); });
    return compact;
}

std::optional<std::size_t> JsonValue::memberAt(QStringView name) const
{
    if (kind() != Kind::Object)
        return std::nullopt;
    const std::size_t end = nodes_.front().extent();
    for (std::size_t nameAt = 1; nameAt < end;) {
        const std::size_t valueAt = nameAt + 1;
        if (text(nodes_[nameAt]) == name)
            return valueAt;
        nameAt = valueAt + nodes_[valueAt].extent();
    }
    return std::nullopt;
}

std::unique_ptr<JsonValue> JsonValue::copyOf(std::size_t at) const
{
    std::vector<Node> value(nodes_.begin() + at, nodes_.begin() + at + nodes_[at].extent());
    return std::unique_ptr<JsonValue>(new JsonValue(source_, decodedTexts_, std::move(value)));
}

std::unique_ptr<JsonValue> JsonValue::takeMember(QStringView name) &&
{
    const std::optional<std::size_t> at = memberAt(name);
    if (!at)
        return nullptr;
    std::vector<Node> member(nodes_.begin() + *at, nodes_.begin() + *at + nodes_[*at].extent());
    return std::unique_ptr<JsonValue>(
        new JsonValue(std::move(source_), std::move(decodedTexts_), std::move(member)));
}

std::unique_ptr<JsonValue> JsonValue::member(QStringView name) const
{
    const std::optional<std::size_t> at = memberAt(name);
    return at ? copyOf(*at) : nullptr;
}

std::unique_ptr<JsonValue> JsonValue::soleMember() const
{
    // An object of one member: itself, the member's name, then its value to the end.
    if (kind() != Kind::Object || nodes_.front().extent() < 3 ||
        2 + nodes_[2].extent() != nodes_.front().extent())
        return nullptr;
    return copyOf(2);
}

QStringView JsonValue::scalarText() const
{
    const Node& node = nodes_.front();
    if (node.kind() != Kind::String && node.kind() != Kind::Number)
        return {};
    return text(node);
}

QString JsonValue::toJson() const
{
    QString json;
    appendJson(0, json);
    return json;
}

std::size_t JsonValue::appendJson(std::size_t at, QString& json) const
{
    const Node& node = nodes_[at];
    const std::size_t end = at + node.extent();
    switch (node.kind()) {
    case Kind::Object:
        json += u'{';
        for (std::size_t member = at + 1; member != end;) {
            if (member != at + 1)
                json += u',';
            appendString(json, text(nodes_[member]));
            json += u':';
            member = appendJson(member + 1, json);
        }
        json += u'}';
        break;
    case Kind::Array:
        json += u'[';
        for (std::size_t element = at + 1; element != end;) {
            if (element != at + 1)
                json += u',';
            element = appendJson(element, json);
        }
        json += u']';
        break;
    case Kind::String:
        appendString(json, text(node));
        break;
    case Kind::Number:
        json += text(node);
        break;
    case Kind::True:
        json += QLatin1StringView("true");
        break;
    case Kind::False:
        json += QLatin1StringView("false");
        break;
    case Kind::Null:
        json += QLatin1StringView("null");
        break;
    }
    return end;
}

bool JsonValue::holdsData(std::size_t at) const
{
    const Node& node = nodes_[at];
    const std::size_t end = at + node.extent();
    switch (node.kind()) {
    case Kind::Object:
        for (std::size_t member = at + 1; member != end; member += 1 + nodes_[member + 1].extent()) {
            if (holdsData(member + 1))
                return true;
        }
        return false;
    case Kind::Array:
        for (std::size_t element = at + 1; element != end; element += nodes_[element].extent()) {
            if (holdsData(element))
                return true;
        }
        return false;
    case Kind::Null:
        return false;
    default:
        return true;
    }
}
