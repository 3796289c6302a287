/*
 * Maps strings to dense integer ids in one process-wide table, and compares sets of ids held as
 * sorted vectors. Interning looks strings up and adds the unknown ones under a reader-writer lock;
 * meet() and united() work on the vectors alone and need no lock, but rely on the sorted order
 * that internSorted produces.
 */
#include "assistant/FeatureInterner.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace FeatureInterner {

namespace {

// Entries are only ever added, so the table's size is the next free id and ids run from 0 without
// gaps.
struct Table {
    std::shared_mutex lock;
    QHash<QString, Id> ids;
};

Table& table()
{
    static Table* t = new Table;  // never released: ids outlive every static that holds them
    return *t;
}

}  // namespace

// Takes the exclusive lock from the start, as any string may be new. A repeated string repeats its
// id, so the result has the length of the input.
std::vector<Id> internEach(const QStringList& strings)
{
    Table& t = table();
    std::vector<Id> out;
    out.reserve(static_cast<std::size_t>(strings.size()));
    std::unique_lock write(t.lock);
    for (const QString& s : strings) {
        const auto it = t.ids.constFind(s);
        if (it != t.ids.cend()) {
            out.push_back(it.value());
        } else {
            const Id id = static_cast<Id>(t.ids.size());
            t.ids.insert(s, id);
            out.push_back(id);
        }
    }
    return out;
}

std::vector<Id> internSorted(const QStringList& strings)
{
    Table& t = table();
    std::vector<Id> out;
    out.reserve(static_cast<std::size_t>(strings.size()));
    QStringList fresh;
    {
        // Known strings are resolved under the shared lock, so threads asking for them do not
        // block each other.
        std::shared_lock read(t.lock);
        for (const QString& s : strings) {
            const auto it = t.ids.constFind(s);
            if (it != t.ids.cend()) {
                out.push_back(it.value());
            } else {
                fresh.append(s);
            }
        }
    }
    if (!fresh.isEmpty()) {
        std::unique_lock write(t.lock);
        for (const QString& s : std::as_const(fresh)) {
            // Looked up again because another thread may have added the string between the two
            // locks, or `fresh` may hold it twice; a second id for it would break set comparison.
            const auto it = t.ids.constFind(s);
            if (it != t.ids.cend()) {
                out.push_back(it.value());
            } else {
                const Id id = static_cast<Id>(t.ids.size());
                t.ids.insert(s, id);
                out.push_back(id);
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// One string in gives exactly one id out, so front() has an element.
Id intern(const QString& string) { return internSorted(QStringList{string}).front(); }

std::size_t size()
{
    Table& t = table();
    std::shared_lock read(t.lock);
    return static_cast<std::size_t>(t.ids.size());
}

// Steps past the smaller id each time, so it is linear in both lengths: {2, 7} and {5, 7} pass 2,
// then 5, and meet at 7. Unsorted input could miss a match.
bool meet(const std::vector<Id>& a, const std::vector<Id>& b)
{
    auto i = a.cbegin();
    auto j = b.cbegin();
    while (i != a.cend() && j != b.cend()) {
        if (*i == *j) return true;
        if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

// An id in both lists appears once, provided that neither list repeats it.
std::vector<Id> united(const std::vector<Id>& a, const std::vector<Id>& b)
{
    std::vector<Id> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

}  // namespace FeatureInterner
