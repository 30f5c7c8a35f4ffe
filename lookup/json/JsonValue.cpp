/*
 * Looks up, tests and writes JSON values that lie in one flat node array. A node's index plus its
 * extent is the index just past its contents, so member lookup can skip a nested value in one step
 * and the data test knows where a container ends. The text forms come from the writer templates,
 * which hand over pieces that are appended here.
 */
#include "lookup/json/JsonValue.h"

namespace nifcheck {

JsonValue::JsonValue(std::shared_ptr<const Storage> storage, std::size_t root)
    : storage_(std::move(storage)), root_(root)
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
    const std::size_t end = root_ + nodeAt(root_).extent();
    // For {"a":[1,2],"b":3} the array sits at node 2 with extent 3, so the name after "a" is at 2
    // + 3 = 5.
    for (std::size_t nameAt = root_ + 1; nameAt < end;) {
        const std::size_t valueAt = nameAt + 1;
        if (text(nodeAt(nameAt)) == name)
            return valueAt;
        nameAt = valueAt + nodeAt(valueAt).extent();
    }
    return std::nullopt;
}

std::unique_ptr<JsonValue> JsonValue::viewOf(std::size_t at) const
{
    return std::unique_ptr<JsonValue>(new JsonValue(storage_, at));
}

std::unique_ptr<JsonValue> JsonValue::member(QStringView name) const
{
    const std::optional<std::size_t> at = memberAt(name);
    return at ? viewOf(*at) : nullptr;
}

std::unique_ptr<JsonValue> JsonValue::soleItem() const
{
    // An object of one member: itself, the member's name, then its value to the end; an array
    // of one element: itself, then the element to the end.
    const std::size_t extent = nodeAt(root_).extent();
    // The size test comes first because an empty object has extent 1 and no node at root_ + 2 of
    // its own. {"a":[1]} passes with 2 + 2 = 4; {"a":1,"b":2} fails with 2 + 1 against 5.
    if (kind() == Kind::Object && extent >= 3 && 2 + nodeAt(root_ + 2).extent() == extent)
        return viewOf(root_ + 2);
    if (kind() == Kind::Array && extent >= 2 && 1 + nodeAt(root_ + 1).extent() == extent)
        return viewOf(root_ + 1);
    return nullptr;
}

qsizetype JsonValue::storageBytes() const
{
    return (storage_->source.size() + storage_->decodedTexts.size()) * qsizetype(sizeof(QChar)) +
           qsizetype(storage_->nodes.size() * sizeof(Node));
}

QStringView JsonValue::scalarText() const
{
    const Node& node = nodeAt(root_);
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

// Stops at the first hit; empty containers and nulls count as nothing, so [null,{}] gives false
// and [null,0] gives true.
bool JsonValue::holdsData(std::size_t at) const
{
    const Node& node = nodeAt(at);
    const std::size_t end = at + node.extent();
    switch (node.kind()) {
    case Kind::Object:
        for (std::size_t member = at + 1; member != end;
             member += 1 + nodeAt(member + 1).extent()) {
            if (holdsData(member + 1))
                return true;
        }
        return false;
    case Kind::Array:
        for (std::size_t element = at + 1; element != end; element += nodeAt(element).extent()) {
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
