#pragma once
// The settings of the second source, the EU's VIES register of VAT numbers:
// - ViesService, the base address of its REST interface (NIFCHECK_VIES_SERVICE); empty or
//   absent: VIES is never asked;
// - ViesRequester, the user's own Portuguese NIF (NIFCHECK_VIES_REQUESTER), sent with each
//   request so that VIES returns a consultation number; empty: none is sent.
// Both read like the other settings: the environment over the user's file over the
// office-wide ones (SettingsFiles.h).

#include <QString>

#include <optional>

namespace nifcheck {

// The Commission's own address, what "default" stands for.
inline const QString ViesDefaultService =
    QStringLiteral("https://ec.europa.eu/taxation_customs/vies/rest-api");

struct ViesSettings {
    QString service;   // without a final "/"
    QString requester; // nine digits, or empty
};

// The settings in force; a setting that breaks its rule reads as empty, with the reason in
// `fault` (nothing when both are usable).
struct ViesSettingsInForce {
    ViesSettings settings;
    std::optional<QString> fault;
};
ViesSettingsInForce readViesSettings();

// Why `address` cannot be ViesService: not an http:// or https:// address with a host, or
// one that holds blanks or a user part. Nothing for a usable or an empty address.
std::optional<QString> viesServiceFault(const QString& address);

// Why `number` cannot be ViesRequester: not a valid NIF. Nothing for a valid or empty one.
std::optional<QString> viesRequesterFault(const QString& number);

} // namespace nifcheck
