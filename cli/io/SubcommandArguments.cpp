#include "cli/io/SubcommandArguments.h"

namespace nifcheck {

SubcommandArguments::SubcommandArguments(QStringList texts, std::vector<std::string_view> bytes)
    : texts_(std::move(texts)), bytes_(std::move(bytes))
{
}

std::vector<std::string_view>
SubcommandArguments::bytesOf(const QStringList& positionalArguments) const
{
    // The parser keeps the positional arguments in their order, so each is the next
    // argument with its text. An option or option value with the same text has the same
    // bytes unless it was not UTF-8, and then both decode to replacement characters.
    std::vector<std::string_view> bytes;
    qsizetype next = 1;
    for (const QString& text : positionalArguments) {
        while (next < texts_.size() && texts_[next] != text)
            ++next;
        if (next == texts_.size())
            break;
        bytes.push_back(bytes_[std::size_t(next++)]);
    }
    return bytes;
}

} // namespace nifcheck
