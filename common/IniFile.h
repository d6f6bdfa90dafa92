#pragma once
// The one section-and-key text form of project files, viewcfg.ini,
// preview.ini and autorun.inf: load what is there, change keys in place,
// write the whole document back with CR LF line ends.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class IniFile {
public:
    IniFile() = default;

    // Replaces the content with the parsed text. Never fails: whatever
    // cannot be understood is skipped.
    void parse(std::string_view text);
    // Loads a file; a missing or unreadable file gives an empty document.
    // Returns false when the file exists but could not be read.
    bool load(const std::string& path);
    void clear() { sections_.clear(); }

    std::string serialize() const;
    // Writes the whole document to path through a temporary file, so a
    // failed write never leaves a truncated file behind.
    bool save(const std::string& path, std::string* error = nullptr) const;

    bool hasSection(std::string_view section) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The stored value itself, without a copy; valid until the next change.
    const std::string* find(std::string_view section, std::string_view key) const;
    // Every key of a section that has a value, in file order, in one pass
    // (a lookup per key would be quadratic on big sections).
    void forEachValue(std::string_view section,
                      const std::function<void(std::string_view key, const std::string& value)>& fn) const;
    size_t keyCount(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view key, const std::string& def) const;
    int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    void eraseSection(std::string_view section);
    // Drops the section and appends it anew with these keys, which must be
    // distinct: no lookup per key.
    void replaceSection(std::string_view section, std::vector<std::pair<std::string, std::string>> entries);

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    // Integer text rules: decimal, or hexadecimal after "0x"/"0X" (more
    // than two characters) or "$". Out-of-range or malformed text fails.
    static std::optional<int32_t> parseInteger(std::string_view text);

private:
    struct Entry {
        std::string key;
        std::string value;
        bool hasValue = true; // false: a line without "=", kept but never found
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    static const Entry* findEntry(const Section& s, std::string_view key);
    static Entry* findEntry(Section& s, std::string_view key);

    std::vector<Section> sections_;
};

// Splits text into lines at CR, LF or CR LF; a break at the very end adds
// no line.
std::vector<std::string_view> splitLines(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace orv
