#include "JsonValue.h"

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

std::unique_ptr<JsonValue> JsonValue::takeMember(QStringView name) &&
{
    if (kind() != Kind::Object)
        return nullptr;
    const std::size_t end = nodes_.front().extent();
    for (std::size_t nameAt = 1; nameAt < end;) {
        const std::size_t valueAt = nameAt + 1;
        const std::size_t valueEnd = valueAt + nodes_[valueAt].extent();
        if (text(nodes_[nameAt]) == name) {
            std::vector<Node> member(nodes_.begin() + valueAt, nodes_.begin() + valueEnd);
            return std::unique_ptr<JsonValue>(
                new JsonValue(std::move(source_), std::move(decodedTexts_), std::move(member)));
        }
        nameAt = valueEnd;
    }
    return nullptr;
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
