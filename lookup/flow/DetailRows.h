#pragma once
// The six detail rows in the order they are extracted and shown: the window
// fields that keep each row's three texts, and the label the detail field
// shows while a lookup runs or after it failed.

#include "LookupFields.h"

#include <array>

struct DetailRow {
    QString LookupFields::*match;
    QString LookupFields::*afterPrefix;
    QString LookupFields::*detail;
    const char16_t* label;
};

// Row i belongs to ResponseKeys[i].
inline constexpr std::array<DetailRow, 6> DetailRows = {{
    {&LookupFields::title, &LookupFields::title2, &LookupFields::title3, u"Nome Fiscal"},
    {&LookupFields::morada, &LookupFields::morada1, &LookupFields::morada2, u"Morada"},
    {&LookupFields::cidade, &LookupFields::cidade1, &LookupFields::cidade2, u"Localidade"},
    {&LookupFields::email, &LookupFields::email1, &LookupFields::email2, u"Email"},
    {&LookupFields::phone, &LookupFields::phone1, &LookupFields::phone2, u"Telefone"},
    {&LookupFields::site, &LookupFields::site1, &LookupFields::site2, u"Site"},
}};
