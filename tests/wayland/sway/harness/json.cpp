/*
 * Parses JSON text by recursive descent into a tree of values and gives checked access to it.
 * Json::parse() hands the text to JsonReader, whose read() calls itself for members and elements
 * while one offset moves forward through the text. The typed accessors compare the stored kind
 * before they return a field and throw when it differs, whereas operator[] and has() accept a
 * value of another kind.
 */
#include "harness/json.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace sway_e2e {

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json document()
    {
        Json value = read();
        skipSpace();
        // Only white space may follow the value: "{} x" fails at offset 3.
        if (at_ != text_.size()) {
            fail("the end of the text");
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& expected) const
    {
        const std::string seen = at_ < text_.size() ? "'" + text_.substr(at_, 20) + "'" : "the end";
        throw std::runtime_error("bad JSON at offset " + std::to_string(at_) + ": expected " + expected +
                                 ", found " + seen);
    }

    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    // Skips white space even when the character then does not match, so callers need not skip it
    // before punctuation.
    bool take(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!take(c)) {
            fail(std::string("'") + c + "'");
        }
    }

    bool takeWord(const char* word)
    {
        const std::string w = word;
        // compare() stops at the end of the text, so a cut-off "tru" just does not match. What
        // follows the word is left for the caller to accept or refuse.
        if (text_.compare(at_, w.size(), w) == 0) {
            at_ += w.size();
            return true;
        }
        return false;
    }

    Json read()
    {
        skipSpace();
        if (at_ >= text_.size()) {
            fail("a value");
        }
        Json value;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind_ = Json::Kind::Object;
            // The empty object is settled here because the loop below demands a key on each pass.
            // For the same reason a comma before the closing brace is an error.
            if (take('}')) {
                return value;
            }
            do {
                skipSpace();
                std::string key = readString();
                expect(':');
                // A key that appears twice keeps its last value.
                value.object_[key] = read();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at_;
            value.kind_ = Json::Kind::Array;
            if (take(']')) {
                return value;
            }
            do {
                value.array_.push_back(read());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind_ = Json::Kind::String;
            value.string_ = readString();
        } else if (takeWord("true")) {
            value.kind_ = Json::Kind::Boolean;
            value.boolean_ = true;
        } else if (takeWord("false")) {
            value.kind_ = Json::Kind::Boolean;
        } else if (takeWord("null")) {
            value.kind_ = Json::Kind::Null;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const char* begin = text_.c_str() + at_;
            char* end = nullptr;
            value.kind_ = Json::Kind::Number;
            // strtod stops at the first character that is not part of the number, and its end
            // pointer tells how far to move: "12.5," advances the offset by 4 and leaves the comma
            // for take().
            value.number_ = std::strtod(begin, &end);
            at_ += static_cast<std::size_t>(end - begin);
        } else {
            fail("a value");
        }
        return value;
    }

    std::string readString()
    {
        if (at_ >= text_.size() || text_[at_] != '"') {
            fail("a string");
        }
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                fail("an escaped character");
            }
            c = text_[at_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at_ + 4 > text_.size()) {
                    fail("four hexadecimal digits");
                }
                // The digits "0041" give 65, which is stored as 'A'.
                const unsigned code = static_cast<unsigned>(std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16));
                at_ += 4;
                // Names and titles here are ASCII; anything else reads as '?'.
                out += code < 0x80 ? static_cast<char>(code) : '?';
                break;
            }
            // Covers the quote, the backslash and the slash, which stand for themselves after a
            // backslash.
            default: out += c; break;
            }
        }
        // The loop also ends when the text runs out, so a missing closing quote has to be told
        // apart here.
        if (at_ >= text_.size()) {
            fail("the end of a string");
        }
        ++at_;
        return out;
    }

    // A reference, not a copy: the text must outlive the reader. parse() keeps to this by using
    // the reader within one expression.
    const std::string& text_;
    std::size_t at_ = 0;
};

namespace {

const char* kindName(Json::Kind kind)
{
    switch (kind) {
    case Json::Kind::Null: return "null";
    case Json::Kind::Boolean: return "a boolean";
    case Json::Kind::Number: return "a number";
    case Json::Kind::String: return "a string";
    case Json::Kind::Array: return "an array";
    case Json::Kind::Object: return "an object";
    }
    return "?";
}

void require(Json::Kind seen, Json::Kind wanted)
{
    if (seen != wanted) {
        throw std::runtime_error(std::string("JSON value is ") + kindName(seen) + ", not " + kindName(wanted));
    }
}

} // namespace

Json Json::parse(const std::string& text)
{
    return JsonReader(text).document();
}

bool Json::boolean() const
{
    require(kind_, Kind::Boolean);
    return boolean_;
}

double Json::number() const
{
    require(kind_, Kind::Number);
    return number_;
}

int Json::integer() const
{
    require(kind_, Kind::Number);
    // 3.0 passes and 3.5 throws, so a fraction is never cut off silently.
    if (std::floor(number_) != number_) {
        throw std::runtime_error("JSON number " + std::to_string(number_) + " is not whole");
    }
    return static_cast<int>(number_);
}

const std::string& Json::string() const
{
    require(kind_, Kind::String);
    return string_;
}

const std::vector<Json>& Json::array() const
{
    require(kind_, Kind::Array);
    return array_;
}

const std::map<std::string, Json>& Json::object() const
{
    require(kind_, Kind::Object);
    return object_;
}

const Json& Json::operator[](const std::string& key) const
{
    // One static value serves every miss, so the returned reference stays valid and lookups can be
    // chained: json["a"]["b"] is null even when "a" is absent.
    static const Json null;
    if (kind_ != Kind::Object) {
        return null;
    }
    auto found = object_.find(key);
    return found == object_.end() ? null : found->second;
}

bool Json::has(const std::string& key) const
{
    // Unlike a null check on operator[], this is true for a member that is present but null.
    return kind_ == Kind::Object && object_.count(key) != 0;
}

} // namespace sway_e2e
