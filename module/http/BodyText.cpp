/*
 * Finds the charset in a Content-Type value, checks it against ICU's IANA names and then against
 * what Qt can decode, and turns body bytes into text. BodyText runs the whole path:
 * DecodingCharset picks the name, SupportOf judges it and DecodedWith decodes. CharsetName and
 * ContentTypeWithoutCharset share isCharsetPiece, so both settle on the same piece.
 */
#include "module/http/BodyText.h"

#include "lookup/address/ControlTrim.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <unicode/ucnv.h>
#include <unicode/uenum.h>

#include <memory>

namespace nifcheck {

namespace {

bool isCharsetPiece(QStringView piece)
{
    return WithoutLeadingControls(piece).startsWith(u"charset", Qt::CaseInsensitive);
}

struct EnumerationClose {
    void operator()(UEnumeration* names) const { uenum_close(names); }
};

// ICU's alias table tags the IANA registry's names; the given name must be one of
// them exactly (apart from case), not merely something ICU's loose matching accepts.
bool isRegisteredName(const QString& name)
{
    // Blanks, controls and non-ASCII characters are refused first, so toLatin1 below loses
    // nothing.
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    const QByteArray ascii = name.toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UEnumeration, EnumerationClose> names(
        ucnv_openStandardNames(ascii.constData(), "IANA", &status));
    // A null enumeration need not come with a failure status, so both are checked.
    if (U_FAILURE(status) || !names)
        return false;
    int32_t length = 0;
    while (const char* registered = uenum_next(names.get(), &length, &status)) {
        if (U_FAILURE(status))
            return false;
        if (ascii.compare(QByteArrayView(registered, length), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringDecoder decoderFor(const QString& name)
{
    // Without the flag Qt would drop a leading byte-order mark.
    return QStringDecoder(name.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
}

} // namespace

QString CharsetName(QStringView contentType)
{
    for (const QStringView piece : contentType.tokenize(u';')) {
        if (!isCharsetPiece(piece))
            continue;
        // A bare "charset" gives one part and "charset=a=b" three; both end the search with an
        // empty name, and later pieces are not tried.
        const QList<QStringView> parts = piece.split(u'=');
        if (parts.size() != 2)
            return {};
        const QStringView name = TrimmedOfControls(parts[1]);
        // A quoted name, as HTTP allows it: charset="utf-8".
        const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
        // The length check keeps a lone quote mark from counting as both the opening and the
        // closing one.
        return (quoted ? name.sliced(1, name.size() - 2) : name).toString();
    }
    return {};
}

QString ContentTypeWithoutCharset(QStringView contentType)
{
    QStringList kept;
    bool removed = false;
    for (const QStringView piece : contentType.tokenize(u';')) {
        // Only the first match goes: "text/html; charset=a; charset=b" becomes "text/html;
        // charset=b".
        if (!removed && isCharsetPiece(piece))
            removed = true;
        else
            kept.append(piece.toString());
    }
    return removed ? kept.join(u';') : contentType.toString();
}

CharsetSupport SupportOf(const QString& name)
{
    // Asked first, so a name that Qt knows but the registry lacks is Unregistered.
    if (!isRegisteredName(name))
        return CharsetSupport::Unregistered;
    return decoderFor(name).isValid() ? CharsetSupport::Usable : CharsetSupport::Unusable;
}

QString DecodedWith(const QString& name, QByteArrayView bytes)
{
    QStringDecoder decoder = decoderFor(name);
    return decoder.decode(bytes);
}

QString DecodingCharset(QStringView contentType)
{
    const QString name = CharsetName(contentType);
    return name.isEmpty() ? QStringLiteral("UTF-8") : name;
}

QString BodyText(QByteArrayView bytes, QStringView contentType)
{
    const QString name = DecodingCharset(contentType);
    if (SupportOf(name) != CharsetSupport::Usable)
        return QString::fromLatin1(bytes);
    return DecodedWith(name, bytes);
}

} // namespace nifcheck
