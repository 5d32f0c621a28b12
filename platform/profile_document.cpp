/*
 * Holds an INI-style profile as the bytes read plus an append-only store of bytes written since,
 * so a write changes a few lines without rewriting the text. Sections stay raw bytes, found
 * through HeaderIndex, until a write touches one; Editable then turns it into a Section of runs
 * over either store, per-line edits and a KeyIndex, and splits pieces_ so it stays in document
 * order. Writes append to added_, record changed or deleted lines as edits, and count dead and
 * bookkeeping bytes. Bytes walks pieces_ to give the current text, which Parse takes as a new base
 * when a written line reads as a header or waste outgrows the live bytes. The file is read lazily
 * by Load, which lookups and writes call first, directly or through Locate; ProfileReader keeps
 * fixed bytes with a header index and only reads.
 */
#include "platform/profile_document.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace zel::platform {
namespace {

// The line end for lines this code creates, and the one EndLastLine adds to a last line read
// without one.
const char* const kCrLf = "\r\n";

// The name as the services compare it: blanks around it dropped, ASCII letters in one case.
std::string Fold(std::string_view name) {
    // For example ' My Sect ' folds to 'my sect'; only A to Z change, so bytes above 127 compare
    // as they are.
    std::string out = TrimBlanks(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool LooksLikeHeader(const std::string& text) {
    std::string name;
    return ini::HeaderName(text, name);
}

// Used for read failures in Load as well as for writes; it always throws.
[[noreturn]] void CannotWrite(const std::string& file, const std::string& source) {
    throw RuntimeError(err::kPathFileAccess, source, "Path/File access error: " + file, file);
}

// Whether the header line at `offset` of `bytes` has the folded name `folded`. The name is
// compared where it stands, without being copied: a document of millions of headers of one
// name compares every one.
bool HeaderFoldsTo(std::string_view bytes, std::size_t offset, std::string_view folded) {
    // The header line alone, its line end cut off, so HeaderName never sees the line after it.
    std::string_view rest = bytes.substr(offset);
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    std::string_view name;
    // The length is checked first, so most other names fail before a single byte is folded.
    if (!ini::HeaderName(rest, name) || name.size() != folded.size()) return false;
    // `folded` is lower case already: only the header's side needs folding.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (LowerCase(name[i]) != folded[i]) return false;
    return true;
}

}  // namespace

// --- HeaderIndex -------------------------------------------------------------------------------

namespace detail {

namespace {
// A slot keeps the offset plus one in its low 40 bits, so 0 marks an empty slot and offsets up to
// 2^40 - 2 fit; the other 24 bits are the tag.
constexpr int kOffsetBits = 40;
constexpr int kTagBits = 64 - kOffsetBits;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
// A slot holds the offset + 1 and, above it, the top bits of the name's hash, which turn most
// probes of other names away without reading them.
std::uint64_t Tag(std::uint64_t hash) { return hash >> kOffsetBits << kOffsetBits; }
}  // namespace

// A name's first slot comes from the hash bits its slot keeps, so the table grows without
// reading a single name back.
std::size_t HeaderIndex::Home(std::uint64_t tagged) const {
    // Multiply-shift maps the 24 tag bits onto the table: with 16 slots, tag bits 0x800000 give
    // (0x800000 * 16) >> 24 = 8.
    return static_cast<std::size_t>(((tagged >> kOffsetBits) * slots_.size()) >> kTagBits);
}

void HeaderIndex::Build(std::string_view bytes) {
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    // Lines that are not headers are passed over; the callback always returns true, so the whole
    // of the bytes is walked.
    ini::ForEachLine(bytes, [&](std::string_view text, std::string_view) {
        // The header gives its name with the blanks around it dropped: only the case is left.
        std::string folded;
        if (!ini::HeaderName(text, folded)) return true;
        for (char& c : folded) c = LowerCase(c);
        // The header line's offset within `bytes`, which Find returns so callers can read the
        // section from its header on.
        const auto offset = static_cast<std::uint64_t>(text.data() - bytes.data());
        // Keeps the table at most three quarters full, so a probe always meets an empty slot: 16
        // slots hold 12 names and the 13th grows the table to 32. An empty table grows to 16 on
        // the first header.
        if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t tag = Tag(NameHash(folded));
        // Linear probing wraps with the mask, which works because sizes are powers of two.
        for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = tag | (offset + 1);
                ++used_;
                break;
            }
            // A later section of a name already held is never read: the first one answers.
            if ((slot & ~kOffsetMask) == tag &&
                HeaderFoldsTo(bytes, (slot & kOffsetMask) - 1, folded))
                break;
        }
        return true;
    });
}

void HeaderIndex::Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    // Doubles from 16. Each slot is placed again by its tag alone, with no name compared, since
    // the old table held each name once.
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0) continue;
        // Home reads only the tag bits, so the offset bits in the slot do not move it.
        std::size_t i = Home(slot);
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

std::size_t HeaderIndex::Find(std::string_view bytes, std::string_view folded) const {
    // A table built over bytes with no header has no slots: no section is found.
    if (slots_.empty()) return std::string::npos;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = Tag(NameHash(folded));
    // An empty slot ends the search; one always exists because Build keeps the table at most three
    // quarters full.
    for (std::size_t i = Home(tag); slots_[i] != 0; i = (i + 1) & mask) {
        const std::uint64_t at = (slots_[i] & kOffsetMask) - 1;
        // The tag turns away most other names; HeaderFoldsTo settles an equal tag by reading the
        // header itself.
        if ((slots_[i] & ~kOffsetMask) == tag && HeaderFoldsTo(bytes, at, folded)) return at;
    }
    return std::string::npos;
}

}  // namespace detail

// --- KeyIndex ----------------------------------------------------------------------------------

namespace detail {

namespace {
// A slot keeps the line plus two in its low 42 bits, leaving 0 for an empty slot and 1 (kErased)
// for a removed key; the top 22 bits are the tag.
constexpr int kLineBits = 42;
constexpr int kKeyTagBits = 64 - kLineBits;
constexpr std::uint64_t kLineMask = (std::uint64_t{1} << kLineBits) - 1;
constexpr std::uint64_t kErased = 1;
std::uint64_t KeyTag(std::uint64_t hash) { return hash >> kLineBits << kLineBits; }
std::uint64_t LineOf(std::uint64_t slot) { return (slot & kLineMask) - 2; }
}  // namespace

// A key's first slot comes from the top bits of its hash, which its slot keeps: the table grows
// without reading a single key back, and by half its size at a time, so that it never holds
// more than about twice the slots its keys need.
std::size_t KeyIndex::Home(std::uint64_t tagged) const {
    // With 16 slots and tag bits 0x200000, (0x200000 * 16) >> 22 = 8. Sizes here are not powers of
    // two, so probes wrap by comparison, not by a mask.
    return static_cast<std::size_t>(((tagged >> kLineBits) * slots_.size()) >> kKeyTagBits);
}

// Frees the slots; the next Put grows the table back to 16.
void KeyIndex::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
}

template <class KeyAt>
std::uint64_t KeyIndex::Find(std::string_view folded, const KeyAt& keyAt) const {
    if (slots_.empty()) return kNone;
    const std::uint64_t tag = KeyTag(NameHash(folded));
    for (std::size_t i = Home(tag);; i = i + 1 == slots_.size() ? 0 : i + 1) {
        const std::uint64_t slot = slots_[i];
        // An empty slot ends the search; an erased one does not, since a key placed later may lie
        // past it.
        if (slot == 0) return kNone;
        // keyAt reads the key back from the line's bytes to settle a tag match.
        if (slot != kErased && (slot & ~kLineMask) == tag && keyAt(LineOf(slot)) == folded)
            return LineOf(slot);
    }
}

template <class KeyAt>
void KeyIndex::Put(std::string_view folded, std::uint64_t line, bool replace, const KeyAt& keyAt) {
    // used_ counts every slot ever filled, erased ones included, and is held to four fifths of the
    // table, so an empty slot always ends a probe. The first Put on an empty table grows it to 16.
    if ((used_ + 1) * 5 > slots_.size() * 4) Grow();
    const std::uint64_t tag = KeyTag(NameHash(folded));
    // slots_.size() means no slot chosen yet; the first erased slot on the probe is taken in
    // preference to the empty one that ends it.
    std::size_t reuse = slots_.size();
    for (std::size_t i = Home(tag);; i = i + 1 == slots_.size() ? 0 : i + 1) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) {
            if (reuse == slots_.size()) {
                reuse = i;
                // Only filling a never-used slot raises used_; refilling an erased one does not.
                ++used_;
            }
            break;
        }
        if (slot == kErased) {
            if (reuse == slots_.size()) reuse = i;
            continue;
        }
        // A key already held: Insert keeps the line it has, so the first line of a repeated key
        // answers, while Set moves the key to `line`.
        if ((slot & ~kLineMask) == tag && keyAt(LineOf(slot)) == folded) {
            if (replace) slots_[i] = tag | (line + 2);
            return;
        }
    }
    slots_[reuse] = tag | (line + 2);
}

template <class KeyAt>
void KeyIndex::Insert(std::string_view folded, std::uint64_t line, const KeyAt& keyAt) {
    Put(folded, line, false, keyAt);
}

template <class KeyAt>
void KeyIndex::Set(std::string_view folded, std::uint64_t line, const KeyAt& keyAt) {
    Put(folded, line, true, keyAt);
}

template <class KeyAt>
void KeyIndex::Erase(std::string_view folded, const KeyAt& keyAt) {
    if (slots_.empty()) return;
    const std::uint64_t tag = KeyTag(NameHash(folded));
    for (std::size_t i = Home(tag); slots_[i] != 0; i = i + 1 == slots_.size() ? 0 : i + 1) {
        const std::uint64_t slot = slots_[i];
        if (slot != kErased && (slot & ~kLineMask) == tag && keyAt(LineOf(slot)) == folded) {
            // A tombstone, not 0, so probes for keys placed past it still reach them; used_ keeps
            // counting it until Grow.
            slots_[i] = kErased;
            return;
        }
    }
}

void KeyIndex::Grow() {
    std::size_t live = 0;
    // Slots holding a key are those above kErased.
    for (const std::uint64_t slot : slots_) live += slot > kErased;
    std::vector<std::uint64_t> old = std::move(slots_);
    // Erased keys are dropped, so a table that had many may even shrink.
    slots_.assign(std::max<std::size_t>(16, (live + 1) * 15 / 8), 0);
    // used_ restarts at the live count, the tombstones gone. For example 100 live keys get max(16,
    // 101 * 15 / 8) = 189 slots, which the check in Put lets fill to 151 keys before the next
    // Grow.
    used_ = live;
    for (const std::uint64_t slot : old) {
        if (slot <= kErased) continue;
        std::size_t i = Home(slot);
        while (slots_[i] != 0) i = i + 1 == slots_.size() ? 0 : i + 1;
        slots_[i] = slot;
    }
}

}  // namespace detail

// --- ProfileDocument ---------------------------------------------------------------------------

namespace {
// Sections, runs and edits cost about this much beside the bytes they name.
constexpr std::size_t kSectionCost = 256;
// Added to structBytes_ for each new edit, as kSectionCost is for each section made and
// sizeof(Run) for each run added.
constexpr std::size_t kEditCost = 64;
// Below this much waste a document is never taken whole again: small documents (an answer of a
// few thousand keys) keep their sections apart for their whole life.
constexpr std::size_t kWasteFloor = std::size_t{1} << 20;

// Splits off a trailing \r\n, \r or \n: 'a=1\r\n' gives {'a=1', '\r\n'}, and 'a=1' gives {'a=1',
// ''}.
std::pair<std::string_view, std::string_view> SplitLineEnd(std::string_view line) {
    const std::size_t n = line.size();
    std::size_t eol = 0;
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
        eol = 2;
    } else if (n >= 1 && (line[n - 1] == '\r' || line[n - 1] == '\n')) {
        eol = 1;
    }
    return {line.substr(0, n - eol), line.substr(n - eol)};
}

// The length of the first line of `bytes`, its line end included.
std::size_t FirstLineLength(std::string_view bytes) {
    // 'ab\r\ncd' gives 4, 'ab\rcd' 3, 'ab\n' 3, and 'ab' with no line end 2.
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) return bytes.size();
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') return end + 2;
    return end + 1;
}

// Only spaces and tabs count as blank; an empty line is blank.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}
}  // namespace

ProfileDocument::ProfileDocument(std::string file) : file_(std::move(file)) {}

// Takes bytes already in hand: with loaded_ set, Load never reads the file, and the document
// counts as existing.
ProfileDocument ProfileDocument::FromBytes(std::string bytes, std::string file) {
    ProfileDocument doc(std::move(file));
    doc.Parse(std::move(bytes));
    doc.loaded_ = true;
    doc.existed_ = true;
    return doc;
}

// Reads the file once, on first use. A missing file gives an empty document with existed_ false;
// any other read error, or a name NativePath refuses, throws.
void ProfileDocument::Load() const {
    if (loaded_) return;
    std::string bytes;
    if (!file_.empty()) {
        std::string native;
        try {
            native = NativePath(file_);
        } catch (const RuntimeError&) {
            CannotWrite(file_, "ProfileDocument");
        }
        // With readLimit_ set the read goes through ReadOwnNative with that limit; zero means
        // ReadNative.
        const int e = readLimit_ ? detail::ReadOwnNative(native, bytes, readLimit_)
                                 : detail::ReadNative(native, bytes);
        if (e != 0 && e != ENOENT) CannotWrite(file_, "ProfileDocument");
        existed_ = e == 0;
    }
    Parse(std::move(bytes));
    loaded_ = true;
}

// Drops every section, edit, added byte and waste count and takes `bytes` as the new base, so all
// edits are lost; callers that keep the content pass Bytes().
void ProfileDocument::Parse(std::string bytes) const {
    named_.clear();
    pieces_.clear();
    store_.clear();
    std::string().swap(added_);
    deadBytes_ = 0;
    structBytes_ = 0;
    base_ = std::move(bytes);
    // One piece covers the whole base; an empty base has no pieces at all.
    if (!base_.empty()) pieces_.push_back(Piece{0, base_.size(), nullptr});
    baseIndex_.Build(base_);
}

std::string_view ProfileDocument::View(std::uint64_t begin, std::uint64_t end) const {
    // Positions at or above kAdded address added_, the others base_; `begin` and `end` must lie in
    // the same one.
    if (begin >= kAdded) return std::string_view(added_).substr(begin - kAdded, end - begin);
    return std::string_view(base_).substr(begin, end - begin);
}

// Everything from `line` to the end of its store; the caller cuts it at the first line end.
std::string_view ProfileDocument::From(std::uint64_t line) const {
    if (line >= kAdded) return std::string_view(added_).substr(line - kAdded);
    return std::string_view(base_).substr(line);
}

std::string ProfileDocument::FoldedKeyAt(std::uint64_t line) const {
    // Only lines holding a key are indexed, and their key is all before the first '='; a line
    // changed in place keeps its key, so the bytes it was first placed with tell it.
    const std::string_view rest = From(line);
    return Fold(rest.substr(0, rest.find('=')));
}

std::string_view ProfileDocument::LineText(const Section& s, std::uint64_t line) const {
    // An edited line reads as its edit's bytes; a deleted one, with an empty edit, reads empty.
    if (const auto e = s.edits.find(line); e != s.edits.end())
        return SplitLineEnd(View(e->second.at, e->second.at + e->second.size)).first;
    const std::string_view rest = From(line);
    return SplitLineEnd(rest.substr(0, FirstLineLength(rest))).first;
}

// Returns where the bytes start. Only Parse ever empties added_, so positions handed out stay
// valid until then.
std::uint64_t ProfileDocument::Add(std::string_view bytes) {
    const std::uint64_t at = kAdded + added_.size();
    added_ += bytes;
    return at;
}

template <class Fn>
void ProfileDocument::ForEachLine(const Section& s, std::size_t from, Fn fn) const {
    // Walks runs from index `from` in order; `fn` gets the line's start, the start of the next
    // line, its text and line end, and the run index, and stops the walk by returning false.
    for (std::size_t r = from; r < s.runs.size(); ++r) {
        const Run run = s.runs[r];
        const std::string_view bytes = View(run.begin, run.end);
        // Edits are keyed by the start of the line they replace, so those of a run are met in
        // order as its lines are.
        auto edit = s.edits.lower_bound(run.begin);
        bool go = true;
        ini::ForEachLine(bytes, [&](std::string_view text, std::string_view eol) {
            const std::uint64_t line =
                run.begin + static_cast<std::uint64_t>(text.data() - bytes.data());
            const std::uint64_t next = line + text.size() + eol.size();
            if (edit != s.edits.end() && edit->first == line) {
                const Edit e = (edit++)->second;
                // A deleted line is skipped and `fn` never sees it.
                if (e.size == 0) return true;
                const auto [t, l] = SplitLineEnd(View(e.at, e.at + e.size));
                go = fn(line, next, t, l, r);
            } else {
                go = fn(line, next, text, eol, r);
            }
            return go;
        });
        if (!go) return;
    }
}

ProfileDocument::Place ProfileDocument::Locate(const std::string& section) const {
    Load();
    // An editable section answers first: once a name is in named_, its raw header in base_ is no
    // longer read.
    const std::string folded = Fold(section);
    if (const auto it = named_.find(folded); it != named_.end())
        return {it->second, std::string::npos};
    return {nullptr, baseIndex_.Find(base_, folded)};
}

ProfileDocument::Section* ProfileDocument::Editable(const std::string& section) {
    const Place place = Locate(section);
    // Locate hands out a const pointer; the Section is owned by store_ and is changed through this
    // one.
    if (place.section) return const_cast<Section*>(place.section);
    // No section of this name anywhere; the caller appends one.
    if (place.raw == std::string::npos) return nullptr;
    const std::size_t at = place.raw;
    // The last piece that begins at or before the header. Appended sections' pieces begin at npos,
    // so they sort after every raw offset.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                               [](std::size_t o, const Piece& p) { return o < p.begin; });
    --it;  // the stretch of the bytes as read that holds the section
    const std::size_t pieceEnd = it->end;
    const std::string_view all(base_);
    // The section's lines stay where they are: it holds where its header, its lines up to the
    // last one holding something, and the blank lines after that are, and its keys.
    Section& s = store_.emplace_back();
    structBytes_ += kSectionCost;
    const auto keyAt = KeyAt();
    // For example base '[a]\r\nx=1\r\n\r\n[b]\r\n' with at 0 gives headerEnd 5, lastFull 10 and
    // end 12, so runs {0,5}, {5,10}, {10,12} and insertAt 2.
    std::size_t end = pieceEnd, headerEnd = 0, lastFull = 0;
    bool first = true;
    ini::ForEachLine(all.substr(at, pieceEnd - at),
                     [&](std::string_view text, std::string_view eol) {
                         const auto line = static_cast<std::size_t>(text.data() - all.data());
                         const std::size_t next = line + text.size() + eol.size();
                         if (first) {
                             headerEnd = lastFull = next;
                             first = false;
                             return true;
                         }
                         std::string name;
                         // The next header ends the section; it and the rest of the piece stay
                         // raw.
                         if (ini::HeaderName(text, name)) {
                             end = line;
                             return false;
                         }
                         if (!IsBlank(text)) lastFull = next;
                         std::string k, v;
                         // Insert keeps the first line of a repeated key, which then answers
                         // lookups.
                         if (ini::SplitKeyLine(text, k, v)) s.keys.Insert(Fold(k), line, keyAt);
                         return true;
                     });
    s.runs.push_back(Run{at, headerEnd});
    if (lastFull > headerEnd) s.runs.push_back(Run{headerEnd, lastFull});
    // insertAt points past the last run holding something, so new key runs land before the
    // trailing blank lines.
    s.insertAt = s.runs.size();
    if (end > lastFull) s.runs.push_back(Run{lastFull, end});
    // The piece is replaced by up to three: raw bytes before the header, the section, and raw
    // bytes after it, which keeps pieces_ in document order.
    std::vector<Piece> split;
    if (it->begin < at) split.push_back(Piece{it->begin, at, nullptr});
    split.push_back(Piece{at, end, &s});
    if (end < pieceEnd) split.push_back(Piece{end, pieceEnd, nullptr});
    const auto pos = it - pieces_.begin();
    pieces_.erase(it);
    pieces_.insert(pieces_.begin() + pos, split.begin(), split.end());
    named_.emplace(Fold(section), &s);
    return &s;
}

// Starts at run 1, past the header. Each entry counts its length plus one, and the walk stops
// after the entry that takes the count past `enoughChars`, which is still kept: with 10, 'a=1' and
// 'bb=22' reach 10 and go on, and a third 'c=3' reaches 14 and is the last.
std::vector<std::string> ProfileDocument::Entries(const Section& s, std::size_t enoughChars) const {
    std::vector<std::string> out;
    std::size_t chars = 0;
    ForEachLine(
        s, 1,
        [&](std::uint64_t, std::uint64_t, std::string_view text, std::string_view, std::size_t) {
            std::string entry;
            if (!ini::SectionEntry(text, entry)) return true;
            out.push_back(std::move(entry));
            chars += out.back().size() + 1;
            return chars <= enoughChars;
        });
    return out;
}

std::string ProfileDocument::GetString(const std::string& section, const std::string& key,
                                       const std::string& def, std::size_t bufferSize) const {
    // A zero buffer gives an empty string, not the default.
    if (bufferSize == 0) return {};
    std::string value;
    bool found = false;
    const Place place = Locate(section);
    if (const Section* s = place.section) {
        // An editable section answers from its key index, and the value is split from the line's
        // current text.
        const std::uint64_t line = s->keys.Find(Fold(key), KeyAt());
        if (line != detail::KeyIndex::kNone) {
            std::string name;
            found = ini::SplitKeyLine(LineText(*s, line), name, value);
        }
    } else if (place.raw != std::string::npos) {
        // A raw section is read by ReadValue from its header on, without being made editable.
        found = ini::ReadValue(std::string_view(base_).substr(place.raw), section, key, value);
    }
    return detail::ProfileValue(found ? &value : nullptr, def, bufferSize);
}

std::vector<std::string> ProfileDocument::GetSectionLines(const std::string& section) const {
    const Place place = Locate(section);
    // npos as the limit lists every entry.
    if (const Section* s = place.section) return Entries(*s, std::string::npos);
    if (place.raw != std::string::npos)
        return ini::ReadSectionEntries(std::string_view(base_).substr(place.raw), section);
    return {};
}

std::string ProfileDocument::GetSection(const std::string& section, std::size_t bufferSize) const {
    const Place place = Locate(section);
    std::vector<std::string> entries;
    if (const Section* s = place.section) {
        entries = Entries(*s, bufferSize);
    } else if (place.raw != std::string::npos) {
        entries =
            ini::ReadSectionEntries(std::string_view(base_).substr(place.raw), section, bufferSize);
    }
    return detail::ProfileSectionList(entries, bufferSize);
}

// Save clears dirty_; written_ is never cleared, so Exists stays true once anything has been
// written.
void ProfileDocument::Changed() noexcept {
    dirty_ = true;
    written_ = true;
}

void ProfileDocument::EndLastLine() {
    // Every line but the last of the bytes as read has its line end, and written lines all
    // have one.
    if (base_.empty()) return;
    const char c = base_.back();
    if (c == '\r' || c == '\n') return;
    // Only a last line with no line end gets CRLF, appended to base_ so it follows that line's
    // bytes directly; raw pieces and section runs that ended at the old end are stretched over it,
    // and header offsets in baseIndex_ stay right since nothing before the end moves.
    const std::size_t old = base_.size();
    base_ += kCrLf;
    for (Piece& p : pieces_) {
        if (!p.section) {
            if (p.end == old) p.end = base_.size();
            continue;
        }
        for (Run& run : p.section->runs)
            if (run.end == old) run.end = base_.size();
    }
}

ProfileDocument::Section& ProfileDocument::AppendSection(const std::string& section) {
    EndLastLine();
    Section& s = store_.emplace_back();
    structBytes_ += kSectionCost;
    // The name is trimmed and made one line; the run below covers it plus the two bytes of CRLF.
    const std::string header = "[" + ini::OneLine(TrimBlanks(section)) + "]";
    const std::uint64_t at = Add(header + kCrLf);
    s.runs.push_back(Run{at, at + header.size() + 2});
    // insertAt 1: keys go right after the header, in runs of their own.
    s.insertAt = 1;
    // Appended sections come after every piece of the bytes as read, so each new section is last
    // in Bytes().
    pieces_.push_back(Piece{std::string::npos, std::string::npos, &s});
    // A name the header cannot hold (one with ']') reads back as another; the section is the
    // first of that other name only where no earlier section already is.
    std::string name;
    ini::HeaderName(header, name);
    std::string folded = Fold(name);
    if (!named_.contains(folded) && baseIndex_.Find(base_, folded) == std::string::npos)
        named_.emplace(std::move(folded), &s);
    return s;
}

void ProfileDocument::CompactIfWasteful() {
    // For example 2 MiB of waste over 1.5 MiB of live bytes (base plus added, less dead) compacts;
    // the same waste over 3 MiB of live bytes does not, and neither does any waste up to 1 MiB.
    const std::size_t waste = deadBytes_ + structBytes_;
    if (waste <= kWasteFloor || waste <= base_.size() + added_.size() - deadBytes_) return;
    // The current text becomes the new base, dropping sections, edits and added_.
    Parse(Bytes());
}

void ProfileDocument::WriteString(const std::string& section, const std::string& key,
                                  const std::string& value) {
    Load();
    // The value ends at its first NUL, as the services write it.
    const std::string cut = value.substr(0, value.find('\0'));
    // The key is trimmed and both sides made one line before they are joined with '='.
    const std::string text = ini::OneLine(TrimBlanks(key)) + "=" + ini::OneLine(cut);
    Changed();
    Section* found = Editable(section);
    // A section found nowhere is appended at the end of the document.
    Section& s = found ? *found : AppendSection(section);
    const auto keyAt = KeyAt();
    const std::uint64_t line = s.keys.Find(Fold(key), keyAt);
    if (line != detail::KeyIndex::kNone) {
        // The line is changed where it is and keeps its line end.
        const auto e = s.edits.find(line);
        std::string_view now;
        if (e != s.edits.end()) {
            now = View(e->second.at, e->second.at + e->second.size);
        } else {
            now = From(line);
            now = now.substr(0, FirstLineLength(now));
        }
        // The new bytes keep the old line's end; a last line read without one gets CRLF.
        const std::string_view eol = SplitLineEnd(now).second;
        const std::string bytes = text + (eol.empty() ? std::string(kCrLf) : std::string(eol));
        // Only bytes in added_ count as dead, an earlier edit or a line that was itself added; a
        // replaced line of base_ is not counted.
        if (e != s.edits.end() || line >= kAdded) deadBytes_ += now.size();
        const Edit edit{Add(bytes), bytes.size()};
        if (e != s.edits.end()) {
            e->second = edit;
        } else {
            // Keyed by the line's first position, which stays the same however often the line is
            // changed, so the key index still points at it.
            s.edits.emplace(line, edit);
            structBytes_ += kEditCost;
        }
    } else {
        // New keys go after the section's last line holding something, so blank separators
        // stay below; only blank lines move, and they hold no keys.
        if (s.runs[s.insertAt - 1].end == base_.size()) EndLastLine();
        const std::uint64_t at = Add(text + kCrLf);
        Run& before = s.runs[s.insertAt - 1];
        // Keys written one after another extend one run when it is in added_ and ends exactly
        // where the new bytes begin. Run 0 is left alone, as the walkers take it as the header.
        if (s.insertAt > 1 && before.begin >= kAdded && before.end == at) {
            before.end = at + text.size() + 2;
        } else {
            s.runs.insert(s.runs.begin() + static_cast<std::ptrdiff_t>(s.insertAt),
                          Run{at, at + text.size() + 2});
            ++s.insertAt;
            structBytes_ += sizeof(Run);
        }
        std::string k2, v2;
        // A key that SplitKeyLine cannot split is written but not indexed.
        if (ini::SplitKeyLine(text, k2, v2)) s.keys.Insert(Fold(k2), at, keyAt);
    }
    // A line that reads back as a section header splits the section: the document is taken
    // as its bytes again, as a reader of the file would see it.
    if (LooksLikeHeader(text)) {
        Parse(Bytes());
    } else {
        CompactIfWasteful();
    }
}

void ProfileDocument::WriteSection(const std::string& section, const std::string& data) {
    Load();
    // The data is split into entries before anything changes; each becomes a line of its own.
    const std::vector<std::string> entries = detail::ProfileSectionData(data);
    Changed();
    Section* s = Editable(section);
    if (!s) {
        s = &AppendSection(section);
    } else {
        // A header that ends the base without a line end gets one before new lines follow it.
        if (s->runs[0].end == base_.size()) EndLastLine();
        // Keep the blank lines that separate this section from the next one.
        for (std::size_t r = 1; r < s->insertAt; ++r) {
            const Run run = s->runs[r];
            // Dead bytes are the runs in added_ and the edits within any content run.
            if (run.begin >= kAdded) deadBytes_ += run.end - run.begin;
            const auto from = s->edits.lower_bound(run.begin);
            auto to = from;
            for (; to != s->edits.end() && to->first < run.end; ++to) deadBytes_ += to->second.size;
            s->edits.erase(from, to);
        }
        // Run 0, the header, and the runs from insertAt on, the blank lines, are kept; every old
        // key goes.
        s->runs.erase(s->runs.begin() + 1,
                      s->runs.begin() + static_cast<std::ptrdiff_t>(s->insertAt));
        s->insertAt = 1;
        s->keys.Clear();
    }
    std::string bytes;
    // For example entries {'a=1', ''} give 'a=1\r\n\r\n' with lastFull 5: a content run of 5 bytes
    // after the header, and a blank run of 2 bytes ahead of the kept blank lines.
    std::size_t lastFull = 0;
    bool header = false;
    for (const auto& e : entries) {
        const std::string line = ini::OneLine(e);
        bytes += line;
        bytes += kCrLf;
        if (!IsBlank(line)) lastFull = bytes.size();
        header = header || LooksLikeHeader(line);
    }
    const std::uint64_t at = Add(bytes);
    // With no line holding something, insertAt stays 1 and new keys go right after the header.
    if (lastFull > 0) {
        s->runs.insert(s->runs.begin() + 1, Run{at, at + lastFull});
        s->insertAt = 2;
    }
    if (bytes.size() > lastFull)
        s->runs.insert(s->runs.begin() + static_cast<std::ptrdiff_t>(s->insertAt),
                       Run{at + lastFull, at + bytes.size()});
    // Counted as two runs even when fewer were added.
    structBytes_ += 2 * sizeof(Run);
    const auto keyAt = KeyAt();
    ini::ForEachLine(bytes, [&](std::string_view text, std::string_view) {
        std::string k, v;
        // Insert keeps the first line of a key repeated in the data.
        if (ini::SplitKeyLine(text, k, v))
            s->keys.Insert(Fold(k), at + static_cast<std::uint64_t>(text.data() - bytes.data()),
                           keyAt);
        return true;
    });
    if (header) {
        Parse(Bytes());
    } else {
        CompactIfWasteful();
    }
}

bool ProfileDocument::DeleteKey(const std::string& section, const std::string& key) {
    Load();
    const Place place = Locate(section);
    // A raw section is checked through ReadValue first, so one without the key is not made
    // editable: nothing changes and false is returned.
    if (!place.section) {
        std::string value;
        if (place.raw == std::string::npos ||
            !ini::ReadValue(std::string_view(base_).substr(place.raw), section, key, value))
            return false;
    }
    // Not null: the section is editable already, or its raw header was found.
    Section& s = *Editable(section);
    const std::string folded = Fold(key);
    const auto keyAt = KeyAt();
    const std::uint64_t line = s.keys.Find(folded, keyAt);
    // An editable section without the key gives false, and the document is not marked changed.
    if (line == detail::KeyIndex::kNone) return false;
    if (const auto e = s.edits.find(line); e != s.edits.end()) {
        deadBytes_ += e->second.size;
        // An empty edit hides the line from readers and from Bytes.
        e->second = Edit{};
    } else {
        if (line >= kAdded) deadBytes_ += FirstLineLength(From(line));
        s.edits.emplace(line, Edit{});
        structBytes_ += kEditCost;
    }
    // A later line of the same key now answers, and new keys go after what is now the last
    // line holding something.
    std::uint64_t holder = detail::KeyIndex::kNone;
    std::size_t lastRun = 0;
    std::uint64_t lastEnd = s.runs[0].end;
    // One walk finds both the line that takes the key over and the new last line holding
    // something; run 0 is the header and is passed.
    ForEachLine(s, 0,
                [&](std::uint64_t l, std::uint64_t next, std::string_view text, std::string_view,
                    std::size_t r) {
                    if (r == 0) return true;
                    // Only runs before insertAt hold content; the blank lines after them are
                    // passed over.
                    if (r < s.insertAt && !IsBlank(text)) {
                        lastRun = r;
                        lastEnd = next;
                    }
                    std::string k, v;
                    // The removed line is skipped by ForEachLine, so the first remaining line with
                    // the key takes it over.
                    if (holder == detail::KeyIndex::kNone && ini::SplitKeyLine(text, k, v) &&
                        Fold(k) == folded)
                        holder = l;
                    return true;
                });
    if (holder != detail::KeyIndex::kNone) {
        s.keys.Set(folded, holder, keyAt);
    } else {
        s.keys.Erase(folded, keyAt);
    }
    const std::uint64_t runEnd = s.runs[lastRun].end;
    // Blank or emptied lines after the new last content line go into a run of their own: a content
    // run [5, 15) of 'x=1' then a deleted 'y=2' ends at 10, giving [5, 10) and [10, 15).
    if (lastEnd < runEnd) {
        s.runs[lastRun].end = lastEnd;
        s.runs.insert(s.runs.begin() + static_cast<std::ptrdiff_t>(lastRun + 1),
                      Run{lastEnd, runEnd});
        structBytes_ += sizeof(Run);
    }
    // With no content left, lastRun is 0 and new keys go right after the header.
    s.insertAt = lastRun + 1;
    Changed();
    CompactIfWasteful();
    return true;
}

// Counts what AppendSectionBytes writes: each edited line's original length is swapped for its
// edit's size.
std::size_t ProfileDocument::SectionSize(const Section& s) const {
    std::size_t n = 0;
    for (const Run& run : s.runs) {
        n += run.end - run.begin;
        // A line 'x=1\r\n' (5 bytes) edited to 'x=22\r\n' (6) adds 1; deleted, it takes 5 away.
        for (auto e = s.edits.lower_bound(run.begin); e != s.edits.end() && e->first < run.end; ++e)
            n = n - FirstLineLength(View(e->first, run.end)) + e->second.size;
    }
    return n;
}

void ProfileDocument::AppendSectionBytes(std::string& out, const Section& s) const {
    for (const Run& run : s.runs) {
        std::uint64_t pos = run.begin;
        for (auto e = s.edits.lower_bound(run.begin); e != s.edits.end() && e->first < run.end;
             ++e) {
            out += View(pos, e->first);
            out += View(e->second.at, e->second.at + e->second.size);
            // The original line is skipped, so an empty edit writes nothing in its place.
            pos = e->first + FirstLineLength(View(e->first, run.end));
        }
        out += View(pos, run.end);
    }
}

bool ProfileDocument::DeleteSection(const std::string& section) {
    Load();
    // Every section of this folded name is dropped, editable or raw, not only the first.
    const std::string want = Fold(section);
    bool any = false;
    std::string kept;
    const std::string_view all(base_);
    for (const Piece& p : pieces_) {
        if (p.section) {
            const Run header = p.section->runs[0];
            std::string name;
            ini::HeaderName(SplitLineEnd(View(header.begin, header.end)).first, name);
            if (Fold(name) == want) {
                any = true;
                continue;
            }
            AppendSectionBytes(kept, *p.section);
            continue;
        }
        // A stretch begins at a header or at the top of the document, never inside a section.
        bool dropping = false;
        // Lines are dropped from a header of the name up to the next header; a header of another
        // name starts keeping again.
        ini::ForEachLine(all.substr(p.begin, p.end - p.begin),
                         [&](std::string_view text, std::string_view eol) {
                             std::string name;
                             if (ini::HeaderName(text, name)) {
                                 dropping = Fold(name) == want;
                                 any = any || dropping;
                             }
                             if (!dropping) {
                                 kept += text;
                                 kept += eol;
                             }
                             return true;
                         });
    }
    // No section of the name: nothing changes.
    if (!any) return false;
    // The kept bytes become the new base, dropping every section and edit.
    Parse(std::move(kept));
    Changed();
    return true;
}

bool ProfileDocument::Exists() const {
    Load();
    // True when the file was read, or was missing but something has been written since.
    return existed_ || written_;
}

std::string ProfileDocument::Bytes() const {
    Load();
    std::size_t n = 0;
    // Sized first so the text is built in one allocation.
    for (const Piece& p : pieces_) n += p.section ? SectionSize(*p.section) : p.end - p.begin;
    std::string out;
    out.reserve(n);
    for (const Piece& p : pieces_) {
        if (!p.section) {
            out.append(base_, p.begin, p.end - p.begin);
            continue;
        }
        AppendSectionBytes(out, *p.section);
    }
    return out;
}

void ProfileDocument::Save(bool durable) {
    // Unchanged documents are not written, except on a durable save of one that exists. A throw
    // from WriteOut leaves dirty_ set.
    if (!dirty_ && !(durable && Exists())) return;
    WriteOut(file_, durable, "WriteProfileString");
    dirty_ = false;
    existed_ = true;
}

// Writes the current text through WriteCopy; this document's own file and state are left as they
// are.
void ProfileDocument::SaveAs(const std::string& file) const { WriteCopy(file, Bytes()); }

void ProfileDocument::WriteOut(const std::string& file, bool durable, const char* source) const {
    // An empty name, a name NativePath refuses, or a failed replace all throw the same path/file
    // access error.
    if (file.empty()) CannotWrite(file, source);
    std::string native;
    try {
        native = NativePath(file);
    } catch (const RuntimeError&) {
        CannotWrite(file, source);
    }
    if (detail::ReplaceNative(native, Bytes(), durable) != 0) CannotWrite(file, source);
}

// Load comes first so loaded_ is set and a later Load cannot read the file over the assigned
// bytes; existed_ still comes from the file.
void ProfileDocument::Assign(const std::string& bytes) {
    Load();
    Parse(bytes);
    Changed();
}

// --- ProfileReader -----------------------------------------------------------------------------

ProfileReader::ProfileReader(std::string bytes) : bytes_(std::move(bytes)) { index_.Build(bytes_); }

// The bytes from the first header of the name to the end of the document, or empty when there is
// none.
std::string_view ProfileReader::SectionBytes(const std::string& section) const {
    const std::size_t at = index_.Find(bytes_, Fold(section));
    return at == std::string::npos ? std::string_view() : std::string_view(bytes_).substr(at);
}

std::string ProfileReader::GetString(const std::string& section, const std::string& key,
                                     const std::string& def, std::size_t bufferSize) const {
    // As in ProfileDocument, a zero buffer gives an empty string, not the default.
    if (bufferSize == 0) return {};
    std::string value;
    const bool found = ini::ReadValue(SectionBytes(section), section, key, value);
    return detail::ProfileValue(found ? &value : nullptr, def, bufferSize);
}

std::vector<std::string> ProfileReader::GetSectionLines(const std::string& section) const {
    return ini::ReadSectionEntries(SectionBytes(section), section);
}

std::string ProfileReader::GetSection(const std::string& section, std::size_t bufferSize) const {
    return detail::ProfileSectionList(
        ini::ReadSectionEntries(SectionBytes(section), section, bufferSize), bufferSize);
}

}  // namespace zel::platform
