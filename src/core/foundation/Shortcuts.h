#pragma once

// Work the store skips or shares because its result is known already. Each one is switched on;
// the equivalence tests turn them off one at a time to show the results do not depend on them.
namespace Shortcuts {

enum Kind : unsigned {
    storedHash = 1u << 0,      // the scan trusts a full stored hash of a path match instead of hashing
    typeCache = 1u << 1,       // one content-type sniff per file while a cache scope is open
    unchangedWrites = 1u << 2, // derived files are left alone when their bytes are already right
    engineReuse = 1u << 3,     // text-recognition engines are kept and handed out again; a caller waits for one on its way rather than loading its own
    vaultLookup = 1u << 4,     // an ingest batch checks stored names against one listing of the vault
    pool = 1u << 5,            // independent files are worked on in parallel
    tagResolution = 1u << 6,   // the label index, tag counts and tag cleaning work out each distinct tag once, not per file
    catalogReader = 1u << 7,   // the catalog is read straight into records, not through a JSON document
    noteReuse = 1u << 8,       // a note the scan read is not read again by the scan's later steps or the repairs
    streamedIndex = 1u << 9,   // the label index and the catalog are written straight into their bytes, not as a JSON tree
    settledOutput = 1u << 10,  // catalog and label index bytes, tree and tag counts are remade only when their records or lexicon change
    repairVerdicts = 1u << 11, // the repairs take what the background reading found of a record it read as it still is
    hostedPathCheck = 1u << 12, // a note whose hosted_path already reads right is not decoded and searched for a patch
    recordAhead = 1u << 13,     // the scan makes records of files its catalog tags on the pool, ahead of their turn
    scanMemo = 1u << 14,        // a rescan trusts what it read of a file before while the file's identity holds
    recordBytes = 1u << 15,     // a record's label index entry and page line are encoded once, not once per tag
    knownNotes = 1u << 16,      // a note the scan holds the bytes of is taken to be there, without looking
    typeMemo = 1u << 17,        // the repairs trust a file's content type found before while the file's identity holds
    wholeScan = 1u << 18,       // a rescan that finds every entry, note and the catalog as a scan that wrote nothing left them returns that scan's result
    wideFaces = 1u << 19,       // face detection runs dlib's code built for AVX2 where the processor has it: the same arithmetic, bit for bit
    freshAnalyses = 1u << 20,   // the rescan after an ingest takes the ingest's analysis of a file that came out untagged while the file holds the same bytes
    unnamedCopies = 1u << 21,   // a stored file is written as an unnamed file and linked into place whole, not under a hidden name renamed after
    textPaths = 1u << 22,       // text helpers take a path of their own for plain ASCII and reuse what they found of the very text they were just given
    readFields = 1u << 23,      // the catalog and label index bytes made last serve records that differ only in fields they do not hold
    catalogApart = 1u << 24,    // a large catalog's records are encoded side by side on the pool and placed in their order
    keysOnce = 1u << 25,        // a lexicon term's folded keys are worked out once for each form of the term, not at every merge
    persistBeside = 1u << 26,   // persisting everything writes the catalog on the pool beside the label index, lexicon and tag tree
    builtFaceModel = 1u << 27,  // the face detector reads its model from bytes unpacked when the program was built, not from dlib's compressed copy
    all = (1u << 28) - 1,
};

bool on(Kind kind);
// For tests: the shortcuts in `mask` on, every other off.
void setEnabled(unsigned mask);

}  // namespace Shortcuts
