#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// The local engine's refusal to send anything off this machine or the LAN: a server address
// outside it, or a model the server would relay to a vendor's cloud.
class LocalOnlyViolation : public PlivetError {
public:
    enum class Kind { remoteHost, cloudModel };

    static LocalOnlyViolation remoteHost(QString host);
    static LocalOnlyViolation cloudModel(QString model);

    Kind kind() const { return m_kind; }
    // The refused host (or stored address), or the refused model name.
    QString value() const { return m_value; }

    QString localizedDescription(AppLanguage lang) const override;
    bool operator==(const LocalOnlyViolation& other) const = default;

private:
    LocalOnlyViolation(Kind kind, QString value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    QString m_value;
};
