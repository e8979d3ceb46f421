/*
 * Builds components straight from the text in one pass, with no tree of parsed text in between.
 * Lexer cuts tokens on demand; Reader keeps one token of lookahead and acts on each object or
 * property as soon as it has been read. ReadFormLayout makes a Reader whose constructor fetches
 * the first token, and ReadAll does the rest. Errors go through LayoutError, which throws, so code
 * after a failed check never runs; what was applied before the error is not undone.
 */
#include "forms/layout_reader.h"

#include "forms/form.h"

#include <cctype>
#include <vector>

namespace {

// A default-made token is an End token, which is how the lexer reports the end of the text. An
// integer fills both text and integer: $FF gives "$FF" and 255.
struct Token {
    enum class Kind { Identifier, Integer, String, Symbol, Binary, End };
    Kind kind = Kind::End;
    std::string text;  // identifier, string, symbol character, binary bytes
    long long integer = 0;
    int line = 1;
};

// Holds a reference, so the text must outlive the lexer. Each helper starts with pos_ on its
// token's first character and leaves it just past the last.
class Lexer {
public:
    explicit Lexer(const std::string& text) : text_(text) {}

    // The first character alone decides the kind of token. Once the text is used up, every further
    // call returns End again.
    Token Next()
    {
        SkipSpace();
        Token token;
        token.line = line_;
        if (pos_ >= text_.size())
            return token;
        const char c = text_[pos_];
        // The cast is needed because the ctype functions are undefined for negative values, which
        // a plain char may hold for bytes above 127.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return Identifier(token);
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '$')
            return Integer(token);
        if (c == '\'')
            return Quoted(token);
        if (c == '{')
            return Binary(token);
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',') {
            ++pos_;
            token.kind = Token::Kind::Symbol;
            token.text = std::string(1, c);
            return token;
        }
        LayoutError(line_, "unexpected character '" + std::string(1, c) + "'");
    }

private:
    // The one place where lines are counted. That is enough because only binary data may run over
    // a line break, and Binary calls this before each digit.
    void SkipSpace()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (!std::isspace(static_cast<unsigned char>(c)))
                break;
            ++pos_;
        }
    }

    Token& Identifier(Token& token)
    {
        // Dotted paths such as Font.Height are one word.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
                break;
            ++pos_;
        }
        token.kind = Token::Kind::Identifier;
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    // Takes an optional '-', then an optional '$', then at least one digit: -$10 gives -16, while
    // $-10 is refused.
    Token& Integer(Token& token)
    {
        const std::size_t start = pos_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int base = 10;
        if (pos_ < text_.size() && text_[pos_] == '$') {
            base = 16;
            ++pos_;
        }
        const std::size_t digits = pos_;
        // Any 32-bit pattern may be written; whether the value fits is for
        // the property that takes it to say.
        constexpr unsigned long long kLargest = 0xFFFFFFFFull;
        unsigned long long value = 0;
        bool tooLarge = false;
        while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            const char c = text_[pos_];
            // A letter ends a decimal number here, and the check after the loop then refuses the
            // whole word, as with 12AB.
            if (base == 10 && !std::isdigit(static_cast<unsigned char>(c)))
                break;
            value = value * base + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
            // Holding value at the limit also rules out overflow: the next round can reach at most
            // 0xFFFFFFFF * 16 + 15, far inside 64 bits.
            if (value > kLargest) {
                tooLarge = true;
                value = kLargest;  // read on to the number's end, for the message
            }
            ++pos_;
        }
        // A number must have digits and must not run into a word. Otherwise 12px would be read as
        // 12 followed by the identifier px.
        if (pos_ == digits || (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))) {
            std::size_t end = pos_;
            while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end])))
                ++end;
            LayoutError(line_, "'" + text_.substr(start, end - start) + "' is not a number");
        }
        if (tooLarge)
            LayoutError(line_, "number '" + text_.substr(start, pos_ - start) + "' is too large");
        token.kind = Token::Kind::Integer;
        // Widened before the sign is applied, since -4294967295 does not fit 32 bits.
        token.integer = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    // A doubled quote stands for one quote and a single one closes the string: 'it''s' gives it's,
    // and '' alone gives empty text.
    Token& Quoted(Token& token)
    {
        ++pos_;
        token.kind = Token::Kind::String;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                LayoutError(token.line, "string '" + token.text + "' is not closed");
            const char c = text_[pos_++];
            if (c == '\'') {
                if (pos_ < text_.size() && text_[pos_] == '\'') {
                    token.text += '\'';
                    ++pos_;
                    continue;
                }
                return token;
            }
            token.text += c;
        }
    }

    // Two hex digits make one byte, and white space may stand between any of them: { 42 4D } gives
    // the bytes 0x42 and 0x4D, {} gives none.
    Token& Binary(Token& token)
    {
        ++pos_;
        token.kind = Token::Kind::Binary;
        // The first digit of a byte still waiting for its second, or -1 when none is; a real digit
        // is 0 to 15.
        int high = -1;
        while (true) {
            SkipSpace();
            if (pos_ >= text_.size())
                LayoutError(token.line, "binary data '{' is not closed");
            const char c = text_[pos_++];
            if (c == '}')
                break;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                LayoutError(line_, "binary data begun on line " + std::to_string(token.line) + " holds '" + std::string(1, c) +
                                       "', which is not a hex digit");
            const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
            if (high < 0) {
                high = nibble;
            } else {
                // For 42, high is 4 and nibble is 2, giving 4 * 16 + 2 = 66. The bytes may include
                // zeros, so only the string's size tells their length.
                token.text += static_cast<char>((high << 4) | nibble);
                high = -1;
            }
        }
        if (high >= 0)
            LayoutError(line_, "binary data has an odd number of hex digits");
        return token;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// token_ is the next token not yet used. Each reading method expects it on the first token of its
// construct and leaves it on the first token after.
class Reader {
public:
    Reader(const std::string& text, TForm& form, const HandlerTable& handlers)
        : lexer_(text), form_(form), context_{form, handlers}
    {
        Advance();
    }

    void ReadAll()
    {
        // Comes before any property is set: TLabel, for one, does not size itself while loading
        // and catches up in Loaded.
        form_.BeginLoading();
        // The objects begun and not yet ended, the form first. A loop
        // rather than recursion reads them, so that no layout, however
        // deep, can exhaust the stack here; the depth is limited for the
        // walks over the finished tree.
        std::vector<OpenObject> open;
        open.push_back(BeginObject(nullptr, 0));
        while (!open.empty()) {
            // These two words are tested before properties, so no property can be named end or
            // object. The match is case-sensitive.
            if (IsWord("end")) {
                Advance();
                open.pop_back();
            } else if (token_.kind == Token::Kind::End) {
                LayoutError(token_.line, "'" + open.back().name + "' has no 'end'");
            } else if (IsWord("object")) {
                // The arguments are worked out before the push, so back() is still the parent and
                // size() is the new depth: with only the form open, its child lies at depth 1.
                open.push_back(BeginObject(open.back().component, static_cast<int>(open.size())));
            } else {
                ReadProperty(*open.back().component);
            }
        }
        if (token_.kind != Token::Kind::End)
            LayoutError(token_.line, "'" + token_.text + "' after the end of the form");
        // Everything is read: let each component settle, the form last.
        for (TComponent* component : created_)
            component->Loaded();
        form_.Loaded();
    }

private:
    struct OpenObject {
        TComponent* component;
        std::string name;
    };

    void Advance() { token_ = lexer_.Next(); }

    // The kind is compared too, so the quoted string 'end' does not close an object.
    bool IsWord(const char* word) const { return token_.kind == Token::Kind::Identifier && token_.text == word; }

    std::string Describe() const
    {
        if (token_.kind == Token::Kind::End)
            return "the end of the layout";
        if (token_.kind == Token::Kind::Binary)
            return "binary data";
        return "'" + token_.text + "'";
    }

    // Copies the text before Advance overwrites token_. `what` carries its article, as it goes
    // straight into the message.
    std::string ExpectIdentifier(const char* what)
    {
        if (token_.kind != Token::Kind::Identifier)
            LayoutError(token_.line, std::string("expected ") + what + ", found " + Describe());
        std::string text = token_.text;
        Advance();
        return text;
    }

    void ExpectSymbol(char symbol)
    {
        if (token_.kind != Token::Kind::Symbol || token_.text[0] != symbol)
            LayoutError(token_.line, std::string("expected '") + symbol + "', found " + Describe());
        Advance();
    }

    // object Name: TClass, up to its properties. `parent` is the enclosing
    // component, null for the form itself, which lies at depth 0.
    OpenObject BeginObject(TComponent* parent, int depth)
    {
        if (!IsWord("object"))
            LayoutError(token_.line, "expected 'object', found " + Describe());
        Advance();
        // Noted before the name is consumed, since token_ may be on a later line by the time an
        // error is found.
        const int line = token_.line;
        const std::string name = ExpectIdentifier("a component name");
        if (depth > kMaxNesting)
            LayoutError(line, "'" + name + "' would nest " + std::to_string(depth) + " levels deep; objects nest at most " +
                                  std::to_string(kMaxNesting) + " levels");
        ExpectSymbol(':');
        const int classLine = token_.line;
        const std::string className = ExpectIdentifier("a class name");

        TComponent* component = nullptr;
        // The form already exists, so the root object creates nothing; only its class name is
        // checked.
        if (!parent) {
            if (className != form_.ClassName())
                LayoutError(classLine, "the layout is for class '" + className + "', not '" + form_.ClassName() + "'");
            component = &form_;
        } else {
            const ClassInfo* info = FindClass(className);
            if (!info || !info->Create)
                LayoutError(classLine, "unknown class '" + className + "'");
            // The name is looked up in the whole form, not just in the parent, and before the new
            // component is created.
            if (form_.FindComponent(name))
                LayoutError(line, "a component named '" + name + "' already exists");
            component = info->Create(&form_);
            // Marked as loading before its parent, name or properties are set, so that those calls
            // find it in that state.
            component->BeginLoading();
            created_.push_back(component);
            // Only controls need a container. A TPanel can be one; a TImage or TLabel cannot, as
            // neither is a TWinControl. Other components may stand inside anything.
            if (auto* control = dynamic_cast<TControl*>(component)) {
                auto* container = dynamic_cast<TWinControl*>(parent);
                if (!container)
                    LayoutError(line, "'" + parent->Name() + "' cannot hold the control '" + name + "'");
                control->SetParent(container);
            }
        }
        component->SetName(name);
        return {component, name};
    }

    void ReadProperty(TComponent& component)
    {
        PropertyValue value;
        // The line of the property's name; a set or binary value may end further down.
        value.line = token_.line;
        value.property = ExpectIdentifier("a property name");
        ExpectSymbol('=');
        ReadValue(value);
        // A dotted name such as Picture.Data is looked up as one word. Whether the value's kind
        // suits the property is left to the setter.
        const PropertySetter* setter = component.Class().FindProperty(value.property);
        if (!setter)
            LayoutError(value.line, "unknown property '" + value.property + "' of " + component.Class().Name);
        (*setter)(component, value, context_);
    }

    void ReadValue(PropertyValue& value)
    {
        switch (token_.kind) {
        case Token::Kind::Integer:
            value.kind = PropertyValue::Kind::Integer;
            value.integer = token_.integer;
            value.text = token_.text;  // as written, for messages
            break;
        case Token::Kind::String:
            value.kind = PropertyValue::Kind::String;
            value.text = token_.text;
            break;
        case Token::Kind::Identifier:
            value.kind = PropertyValue::Kind::Identifier;
            value.text = token_.text;
            break;
        case Token::Kind::Binary:
            value.kind = PropertyValue::Kind::Binary;
            value.text = token_.text;
            break;
        case Token::Kind::Symbol:
            // Any other symbol falls through to the error below, together with the end of the
            // text.
            if (token_.text == "[") {
                value.kind = PropertyValue::Kind::Set;
                Advance();
                // [] gives an empty set, and a comma just before the ']' is accepted. If the text
                // ends inside the set, ExpectIdentifier throws.
                while (!(token_.kind == Token::Kind::Symbol && token_.text == "]")) {
                    value.elements.push_back(ExpectIdentifier("a set element"));
                    if (token_.kind == Token::Kind::Symbol && token_.text == ",")
                        Advance();
                    else if (!(token_.kind == Token::Kind::Symbol && token_.text == "]"))
                        LayoutError(token_.line, "expected ',' or ']', found " + Describe());
                }
                break;
            }
            [[fallthrough]];
        case Token::Kind::End:
            LayoutError(token_.line, "expected a value for " + value.property + ", found " + Describe());
        }
        // Each case that gets here has left token_ on the value's last token, which for a set is
        // the ']'.
        Advance();
    }

    Lexer lexer_;
    Token token_;
    TForm& form_;
    ReadContext context_;
    // In the order of the text, so a container's Loaded runs before that of the components inside
    // it. The form is not in the list; ReadAll settles it separately.
    std::vector<TComponent*> created_;
};

}  // namespace

void LayoutError(int line, const std::string& what)
{
    throw EReadError("Form layout, line " + std::to_string(line) + ": " + what);
}

// The reader lasts only for this call, so the references it keeps to the arguments need not live
// longer.
void ReadFormLayout(const std::string& text, TForm& form, const HandlerTable& handlers)
{
    Reader(text, form, handlers).ReadAll();
}
