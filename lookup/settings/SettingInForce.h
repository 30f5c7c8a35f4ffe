#pragma once
// A setting's value once read and checked, or why it cannot be used: the message names the
// setting (or the option given in its place) and what was written.

#include <QString>

#include <optional>

namespace nifcheck {

template <typename T> struct SettingInForce {
    std::optional<T> value; // nothing when the setting cannot be used
    QString fault;          // why, when there is no value; empty otherwise
};

} // namespace nifcheck
