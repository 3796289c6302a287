#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Small integer ids for the search strings of the workspace (text features, tags, aliases), so
// that sets of them are sorted vectors that compare without touching the strings. One table for
// the process; ids are never taken back, so an id found once stays valid. Any thread.
namespace FeatureInterner {

using Id = std::uint32_t;

// The id of each string, made when new; sorted, each id once.
std::vector<Id> internSorted(const QStringList& strings);
Id intern(const QString& string);
// The id of each string, in the strings' order.
std::vector<Id> internEach(const QStringList& strings);
// Ids are below this.
std::size_t size();

// Whether two sorted id lists share an id.
bool meet(const std::vector<Id>& a, const std::vector<Id>& b);
// The union of two sorted id lists, sorted.
std::vector<Id> united(const std::vector<Id>& a, const std::vector<Id>& b);

}  // namespace FeatureInterner
