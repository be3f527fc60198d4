#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LauncherCommon/Common/IniText.h"

// An insertion-ordered map keyed by normalised names: trimmed, ASCII letters lowered. Lookups
// therefore ignore ASCII case and surrounding blanks, and the stored name is the normalised one.
// A name keeps the position of its first insertion; single entries are never removed.
template <typename Value>
class IniOrderedMap {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // The entry's value, appended with a default value when the name is new.
    Value& operator[](const std::string& name)
    {
        std::string key = Normalise(name);
        const std::size_t found = position(key);
        if (found != npos) {
            return entries_[found].second;
        }
        entries_.emplace_back(std::move(key), Value{});
        if (!index_.empty()) {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        } else if (entries_.size() > kScanLimit) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                index_.emplace(entries_[i].first, i);
            }
        }
        return entries_.back().second;
    }

    // A copy of the entry's value, or a default value when the name is absent.
    Value get(const std::string& name) const
    {
        const Value* value = find(name);
        return value ? *value : Value{};
    }

    // The entry's value without a copy, or null when the name is absent.
    const Value* find(const std::string& name) const
    {
        const std::size_t found = position(Normalise(name));
        return found == npos ? nullptr : &entries_[found].second;
    }

    bool has(const std::string& name) const { return position(Normalise(name)) != npos; }

    void clear()
    {
        index_.clear();
        entries_.clear();
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Up to this many entries a scan of the names is cheaper than an index, which costs a node per
    // name and a bucket array in every small section; beyond it the index keeps lookups constant.
    static constexpr std::size_t kScanLimit = 16;

    static std::string Normalise(std::string name)
    {
        IniTrim(name);
        IniToLower(name);
        return name;
    }

    std::size_t position(const std::string& key) const
    {
        if (index_.empty()) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key) {
                    return i;
                }
            }
            return npos;
        }
        const auto found = index_.find(key);
        return found == index_.end() ? npos : found->second;
    }

    // Built once the map outgrows kScanLimit; empty before.
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Entry> entries_;
};

// One section: text values by key name, in the order of first appearance.
using IniSection = IniOrderedMap<std::string>;

// A whole INI document: sections by name, in the order of first appearance.
using IniData = IniOrderedMap<IniSection>;
