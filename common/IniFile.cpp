/*
 * Parses section-and-key text into an ordered list of sections, each an ordered list of entries,
 * and writes that list back as CR LF text. Lookups match names without regard to case and search
 * from the end, so a later duplicate section or key wins. Writes change the last match in place or
 * append. Comments, blank lines and lines before the first section are dropped on parse and so are
 * gone after the next save.
 */
#include "IniFile.h"
#include "FileIo.h"

#include <cctype>
#include <climits>

namespace orv {

namespace {

// Works on unsigned bytes, so UTF-8 bytes (0x80 and above) are never trimmed.
bool isBlank(char c)
{
    // Spaces and control characters are trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Compares byte by byte with std::tolower, so only single-byte case differences are ignored.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b"; a break at the very
            // end leaves start == n and adds nothing.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.push_back(text.substr(start));
    return lines;
}

std::optional<int32_t> IniFile::parseInteger(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool neg = false;
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        neg = text[0] == '-';
        i = 1;
    }
    std::string_view rest = text.substr(i);
    bool hex = false;
    // "0x" needs a digit after it; "0x" alone stays decimal and fails on the 'x'.
    if (!rest.empty() && rest[0] == '$') {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty())
        return std::nullopt;
    uint64_t v = 0;
    if (hex) {
        // Hexadecimal carries a 32-bit pattern: $FFFFFFFF is -1.
        for (char c : rest) {
            int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + uint64_t(d);
            // Limits the value to 32 bits; "$FFFFFFFF" is the pattern -1, and "$100000000" fails.
            if (v > 0xFFFFFFFFull)
                return std::nullopt;
        }
        int32_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
        // Negation wraps in unsigned arithmetic, so "-$1" gives -1 and "-$80000000" gives
        // INT32_MIN.
        return neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(r)) : r;
    }
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
        // One more than INT32_MAX is let through here so that "-2147483648" parses; the positive
        // case is refused below.
        if (v > uint64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (neg)
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    if (v > uint64_t(INT32_MAX))
        return std::nullopt;
    return static_cast<int32_t>(v);
}

void IniFile::parse(std::string_view text)
{
    sections_.clear();
    Section* current = nullptr;
    for (std::string_view raw : splitLines(text)) {
        std::string_view line = trim(raw);
        if (line.empty() || line[0] == ';')
            continue;
        // Brackets name a new section even when the name repeats; both are kept, and lookups find
        // the later one.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            sections_.push_back(Section{std::string(trim(line.substr(1, line.size() - 2))), {}});
            current = &sections_.back();
            continue;
        }
        // Entries before any section have nowhere to live and are dropped.
        if (!current)
            continue; // before the first section
        // Only the first '=' splits, so a value may itself contain '='.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            current->entries.push_back(Entry{std::string(line), std::string(), false});
        } else {
            current->entries.push_back(
                Entry{std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))), true});
        }
    }
}

bool IniFile::load(const std::string& path)
{
    std::string text;
    ReadResult r = readFile(path, text);
    // Any result other than Ok leaves an empty document. A missing file still returns true, and
    // only Failed returns false.
    parse(r == ReadResult::Ok ? std::string_view(text) : std::string_view());
    return r != ReadResult::Failed;
}

// Each section is followed by a blank line. Lines without '=' are written back as their key alone.
std::string IniFile::serialize() const
{
    std::string out;
    for (const Section& s : sections_) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Entry& e : s.entries) {
            out += e.key;
            if (e.hasValue) {
                out += '=';
                out += e.value;
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string* error) const
{
    return writeFileAtomic(path, serialize(), error);
}

const IniFile::Section* IniFile::findSection(std::string_view name) const
{
    // Searching backwards makes the last of duplicate section names win, matching how writes reach
    // the same section.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        if (equalsNoCase(it->name, name))
            return &*it;
    return nullptr;
}

IniFile::Section* IniFile::findSection(std::string_view name)
{
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

const IniFile::Entry* IniFile::findEntry(const Section& s, std::string_view key)
{
    // Entries without '=' are skipped, so they are kept on save but never read or overwritten.
    for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it)
        if (it->hasValue && equalsNoCase(it->key, key))
            return &*it;
    return nullptr;
}

IniFile::Entry* IniFile::findEntry(Section& s, std::string_view key)
{
    return const_cast<Entry*>(findEntry(static_cast<const Section&>(s), key));
}

bool IniFile::hasSection(std::string_view section) const
{
    return findSection(section) != nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const Entry* e = findEntry(*s, key);
    if (!e)
        return std::nullopt;
    return e->value;
}

// The pointer is into sections_; a write that appends a section or entry can move it.
const std::string* IniFile::find(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    const Entry* e = s ? findEntry(*s, key) : nullptr;
    return e ? &e->value : nullptr;
}

void IniFile::forEachValue(std::string_view section,
                           const std::function<void(std::string_view, const std::string&)>& fn) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.hasValue)
                fn(e.key, e.value);
}

// Counts every entry, including lines without '=', whereas keyNames lists only entries with a
// value.
size_t IniFile::keyCount(std::string_view section) const
{
    const Section* s = findSection(section);
    return s ? s->entries.size() : 0;
}

std::string IniFile::readString(std::string_view section, std::string_view key, const std::string& def) const
{
    auto v = value(section, key);
    return v ? *v : def;
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t def) const
{
    auto v = value(section, key);
    if (!v)
        return def;
    auto n = parseInteger(*v);
    return n ? *n : def;
}

// Any non-zero integer is true; text that is no integer, such as "true", gives def.
bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* s = findSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    // An existing key keeps its stored spelling and position; only its value changes.
    if (Entry* e = findEntry(*s, key))
        e->value = std::string(value);
    else
        s->entries.push_back(Entry{std::string(key), std::string(value), true});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section)
{
    // Removes every section of that name, not just the one lookups would find.
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (equalsNoCase(it->name, section))
            it = sections_.erase(it);
        else
            ++it;
    }
}

void IniFile::replaceSection(std::string_view section, std::vector<std::pair<std::string, std::string>> entries)
{
    eraseSection(section);
    Section s{std::string(section), {}};
    s.entries.reserve(entries.size());
    for (auto& [key, value] : entries)
        s.entries.push_back(Entry{std::move(key), std::move(value), true});
    // The section is appended, so it moves to the end of the file even if it was first before.
    sections_.push_back(std::move(s));
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.hasValue)
                names.push_back(e.key);
    return names;
}

} // namespace orv
