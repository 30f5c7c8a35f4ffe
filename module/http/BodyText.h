#pragma once
// The text of an answer's body. The charset is named by the Content-Type header;
// a name counts when it is, without regard to case, a registered (IANA) name or
// alias of a character set. The body is decoded from its first byte, so a UTF-8
// byte-order mark stays as U+FEFF.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace nifcheck {

// The charset name of a Content-Type value: the first ";"-separated piece that,
// after leading blanks and controls, begins with "charset" decides; it must split at
// "=" into exactly two parts, and the second, trimmed of blanks and controls, is
// the name, without the double quotes around it when it is quoted. Empty when there is
// no such piece.
QString CharsetName(QStringView contentType);

// The Content-Type value with that deciding charset piece taken out, the other
// pieces joined with ";"; the whole value when it has none.
QString ContentTypeWithoutCharset(QStringView contentType);

// The charset the body is decoded with: the charset name, or "UTF-8" when it is empty.
QString DecodingCharset(QStringView contentType);

enum class CharsetSupport { Usable, Unregistered, Unusable };

// Whether `name` is a registered name or alias, and whether it can be decoded here.
CharsetSupport SupportOf(const QString& name);

// The bytes decoded with a charset whose support is Usable.
QString DecodedWith(const QString& name, QByteArrayView bytes);

// The body text of an answer: decoded with the charset its Content-Type names, or
// UTF-8 when it names none; one character per byte (U+0000..U+00FF) when the named
// charset is not usable.
QString BodyText(QByteArrayView bytes, QStringView contentType);

} // namespace nifcheck
