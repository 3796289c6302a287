#pragma once

#include "citations/ReferenceField.h"
#include "foundation/Json.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The bibliographic record of one stored file, as detection guesses it or the user corrects it.
// A new record has every field empty.
struct Reference {
    QStringList authors;  // in order, each as written (surname first with a comma, given name first, CJK)
    QString title;
    QString venue;        // journal, conference or book series
    QString year;
    QString volume;
    QString issue;
    QString pages;        // a range joined with an en dash, or an article number
    QString publisher;
    QString doi;          // without resolver prefix
    QString provenance;   // where the fields came from, labels joined with " · "

    bool operator==(const Reference&) const = default;

    // The field as the editor shows it: authors joined with "; ", the others as they are.
    QString text(ReferenceField field) const;
    // The fields, in their order, whose text is blank.
    QList<ReferenceField> gaps() const;

    // All ten members, always, in field order.
    Json::Object toJson() const;
    // All ten members are required with their types ("authors" an array of strings, the others
    // strings); other members are ignored.
    static std::optional<Reference> fromJson(const QJsonValue& value);
};
