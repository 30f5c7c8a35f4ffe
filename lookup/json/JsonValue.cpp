#include "lookup/json/JsonValue.h"

namespace nifcheck {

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

std::unique_ptr<JsonValue> JsonValue::soleItem() const
{
    // An object of one member: itself, the member's name, then its value to the end; an array
    // of one element: itself, then the element to the end.
    const std::size_t extent = nodes_.front().extent();
    if (kind() == Kind::Object && extent >= 3 && 2 + nodes_[2].extent() == extent)
        return copyOf(2);
    if (kind() == Kind::Array && extent >= 2 && 1 + nodes_[1].extent() == extent)
        return copyOf(1);
    return nullptr;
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
    writeJson([&json](auto piece) { json += piece; });
    return json;
}

bool JsonValue::holdsData(std::size_t at) const
{
    const Node& node = nodes_[at];
    const std::size_t end = at + node.extent();
    switch (node.kind()) {
    case Kind::Object:
        for (std::size_t member = at + 1; member != end;
             member += 1 + nodes_[member + 1].extent()) {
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

} // namespace nifcheck
