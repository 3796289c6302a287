#pragma once

#include "vault/VaultCatalog.h"

#include <QByteArray>

#include <optional>

// Reads the catalog text straight into its records in one pass, without building a JSON document
// first. It takes only text it is sure of: plain JSON, every record readable, no key twice, no
// number or character where readers disagree. Anything else gives nullopt, and the caller reads
// the text the thorough way, which decides whether it is readable at all. Any thread.
namespace CatalogParser {

std::optional<VaultCatalog> parse(const QByteArray& bytes);

}  // namespace CatalogParser
