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
        const auto found = index_.find(key);
        if (found != index_.end()) {
            return entries_[found->second].second;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), Value{});
        return entries_.back().second;
    }

    // A copy of the entry's value, or a default value when the name is absent.
    Value get(const std::string& name) const
    {
        const auto found = index_.find(Normalise(name));
        return found == index_.end() ? Value{} : entries_[found->second].second;
    }

    // The entry's value without a copy, or null when the name is absent.
    const Value* find(const std::string& name) const
    {
        const auto found = index_.find(Normalise(name));
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }

    bool has(const std::string& name) const { return index_.count(Normalise(name)) != 0; }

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
    static std::string Normalise(std::string name)
    {
        IniTrim(name);
        IniToLower(name);
        return name;
    }

    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Entry> entries_;
};

// One section: text values by key name, in the order of first appearance.
using IniSection = IniOrderedMap<std::string>;

// A whole INI document: sections by name, in the order of first appearance.
using IniData = IniOrderedMap<IniSection>;
