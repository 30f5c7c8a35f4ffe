#pragma once
// Text that came from outside (a service's answer) written where a terminal or a
// spreadsheet reads it: no control character gets through to set a terminal's title,
// clear its screen or write the clipboard, and no added table cell starts a formula.
// Control characters are C0 (U+0000 to U+001F), DEL and C1 (U+0080 to U+009F). Lines are
// made in UTF-8 a slice of text at a time, so that a long text (a detail of tens of MiB) is
// never held in a second UTF-16 form.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>

class JsonValue;

// Appends `text` in UTF-8 as one field of a TAB-separated line: backslash, TAB, LF and CR
// written \\, \t, \n and \r, every other control character \xHH.
void appendLineField(QByteArray& line, QStringView text);

// Appends `text` in UTF-8 as a JSON string, in double quotes: the quote, backslash, TAB, LF
// and CR written \", \\, \t, \n and \r, every other control character \u00HH.
void appendJsonString(QByteArray& line, QStringView text);

// Appends the standard JSON of `value` (JsonValue::toJson) in UTF-8.
void appendJson(QByteArray& line, const JsonValue& value);

// The UTF-8 value of a cell that a command adds to a table: control characters other than
// TAB, LF and CR written \xHH; a value that begins with =, +, -, @, TAB or CR gets a ' in
// front, so that a spreadsheet shows it as text instead of running it as a formula.
std::string addedCellValue(QStringView text);
