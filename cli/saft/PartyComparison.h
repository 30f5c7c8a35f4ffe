#pragma once
// The file's name, address, postal code and locality of a party against the register's,
// each compared in its folded form (FoldedText). The file's address is its StreetName,
// BuildingNumber and AddressDetail joined as the file has them, or AddressDetail alone when
// that already begins with the street's name. A field is not compared where the register has
// no value or the file says it does not know it ("Desconhecido").

#include "cli/saft/SaftParty.h"

#include <QString>

#include <array>
#include <vector>

namespace nifcheck {

// The register's values of a number; empty where it has none.
struct RegisterEntry {
    QString name;       // title
    QString address;    // address
    QString postalCode; // pc4-pc3
    QString city;       // city
};

struct FieldDifference {
    QString field; // name, address, postal_code or city
    QString inFile;
    QString inRegister;
};

// The fields compared, in the order of the output.
inline constexpr std::array<const char*, 4> ComparedFields = {"name", "address", "postal_code",
                                                              "city"};

// The values of ComparedFields in the file and in the register, in that order.
std::array<QString, 4> fileValuesOf(const SaftParty& party);
std::array<QString, 4> registerValuesOf(const RegisterEntry& entry);

// "Desconhecido", the word a SAF-T file writes for a value it does not know.
bool isUnknown(QStringView value);

std::vector<FieldDifference> differencesOf(const SaftParty& party, const RegisterEntry& entry);

} // namespace nifcheck
