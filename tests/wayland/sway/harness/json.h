// Just enough JSON to read what swaymsg prints: the tree, the outputs, the
// replies to commands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sway_e2e {

class Json {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    // Throws std::runtime_error naming the offset and what was expected.
    static Json parse(const std::string& text);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // Each throws std::runtime_error when the value is of another kind.
    bool boolean() const;
    double number() const;
    int integer() const;
    const std::string& string() const;
    const std::vector<Json>& array() const;
    const std::map<std::string, Json>& object() const;

    // The member `key` of an object; a null value when there is none (or
    // this is not an object), so that absent and null read alike.
    const Json& operator[](const std::string& key) const;
    bool has(const std::string& key) const;

private:
    friend class JsonReader;
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Json> array_;
    std::map<std::string, Json> object_;
};

} // namespace sway_e2e
