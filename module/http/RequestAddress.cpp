/*
 * Builds the address of a lookup request from a base address and an access key. SplitAddress takes
 * the base apart, percentEncoded rewrites path, query and key under a keep rule for each, and the
 * key goes last.
 */
#include "module/http/RequestAddress.h"

#include "lookup/address/AddressParts.h"

#include <QByteArrayView>

namespace nifcheck {

namespace {

// "%" is in both lists, so a "%20" in the split text becomes "%2520".
constexpr QByteArrayView PathSpecials = R"(*<>#%"{}|\^[]`+)";
constexpr QByteArrayView QuerySpecials = R"(*<>#%"{}|\^[]`)";

// Every byte of the UTF-8 form that `keep` refuses becomes "%" and two upper-case hex digits.
template <typename Keep> QByteArray percentEncoded(const QString& text, Keep keep)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Works on UTF-8 bytes, so one character can give several groups: U+00E9 becomes "%C3%A9".
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return out;
}

auto keptOutside(QByteArrayView specials)
{
    // The lambda copies only the view, so the characters behind it must outlive the lambda, as the
    // constants above do.
    return [specials](unsigned char byte) {
        return byte > 0x20 && byte < 0x80 && !specials.contains(char(byte));
    };
}

bool isKeptInKey(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

} // namespace

QByteArray RequestAddress(const QString& baseURL, const QString& accessKey)
{
    const AddressParts parts = SplitAddress(baseURL);
    QByteArray address = parts.scheme.toUtf8() + "://" + parts.host.toUtf8();
    if (!parts.port.isEmpty())
        address += ':' + parts.port.toUtf8();
    address += percentEncoded(parts.path, keptOutside(PathSpecials));
    if (!parts.query.isEmpty())
        address += '?' + percentEncoded(parts.query, keptOutside(QuerySpecials));
    // The separator depends on whether a "?" was already written.
    address += parts.query.isEmpty() ? "?key=" : "&key=";
    address += percentEncoded(accessKey, isKeptInKey);
    return address;
}

} // namespace nifcheck
