#pragma once
// The texts of the last lookup, kept by the window: the records text and, for
// each of the six details, its match text, the text after the prefix removal
// and the detail text. All empty until a lookup writes them.

#include <QString>

struct LookupFields {
    QString NomeEmpresa;
    QString title, title2, title3;
    QString morada, morada1, morada2;
    QString cidade, cidade1, cidade2;
    QString email, email1, email2;
    QString phone, phone1, phone2;
    QString site, site1, site2;
};
