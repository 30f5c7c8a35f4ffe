#pragma once
// A customer or supplier of a SAF-T (PT) file's master data, with the texts of the elements
// that the register also knows, as the file has them (an element the file lacks is empty).

#include <QByteArray>
#include <QString>

namespace nifcheck {

struct SaftParty {
    enum class Kind : quint8 { Customer, Supplier };

    Kind kind = Kind::Customer;
    QString id;        // CustomerID or SupplierID
    QString accountId; // AccountID
    QString taxId;     // CustomerTaxID or SupplierTaxID
    QString name;      // CompanyName
    // of its BillingAddress:
    QString buildingNumber;
    QString streetName;
    QString addressDetail;
    QString city;
    QString postalCode;
    QString region;
    QString country;
    qint64 line = 0; // where its element starts

    // "customer" or "supplier".
    QString kindName() const;

    // The party as bytes and back, to travel with its lookup.
    QByteArray toBytes() const;
    static SaftParty fromBytes(const QByteArray& bytes);
};

} // namespace nifcheck
