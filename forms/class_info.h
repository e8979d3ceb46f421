// What the layout reader knows about classes: which classes it may create
// by name, which properties each class has, and which handlers a form
// offers to be bound to events by name.
#pragma once

#include "forms/component.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

class TForm;

// One property value as written in the layout data.
struct PropertyValue {
    enum class Kind { Integer, String, Identifier, Set, Binary };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text;                   // Integer as written, String, Identifier; Binary holds the bytes
    std::vector<std::string> elements;  // Set
    std::string property;               // the property it is given to
    int line = 0;                       // where it stands, for messages
};

// Throws EReadError for layout data, naming the line.
[[noreturn]] void LayoutError(int line, const std::string& what);

// A form's handlers, found by method name. The form class fills one table
// with its methods; each entry makes an event that calls the method on a
// given form.
class HandlerTable {
public:
    template <class E>
    using Binder = std::function<E(TForm&)>;
    using AnyBinder = std::variant<Binder<TNotifyEvent>, Binder<TMouseEvent>, Binder<TMouseMoveEvent>, Binder<TMessageEvent>>;

    template <class F>
    HandlerTable& Add(const char* name, void (F::*method)(TObject*))
    {
        return Put(name, Binder<TNotifyEvent>([method](TForm& form) {
            return TNotifyEvent([&form, method](TObject* sender) { (static_cast<F&>(form).*method)(sender); });
        }));
    }
    template <class F>
    HandlerTable& Add(const char* name, void (F::*method)(TObject*, TMouseButton, TShiftState, int, int))
    {
        return Put(name, Binder<TMouseEvent>([method](TForm& form) {
            return TMouseEvent([&form, method](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                (static_cast<F&>(form).*method)(s, b, sh, x, y);
            });
        }));
    }
    template <class F>
    HandlerTable& Add(const char* name, void (F::*method)(TObject*, TShiftState, int, int))
    {
        return Put(name, Binder<TMouseMoveEvent>([method](TForm& form) {
            return TMouseMoveEvent([&form, method](TObject* s, TShiftState sh, int x, int y) {
                (static_cast<F&>(form).*method)(s, sh, x, y);
            });
        }));
    }
    template <class F>
    HandlerTable& Add(const char* name, void (F::*method)(tagMSG&, bool&))
    {
        return Put(name, Binder<TMessageEvent>([method](TForm& form) {
            return TMessageEvent([&form, method](tagMSG& msg, bool& handled) { (static_cast<F&>(form).*method)(msg, handled); });
        }));
    }

    const AnyBinder* Find(const std::string& name) const;

private:
    HandlerTable& Put(const char* name, AnyBinder binder);
    std::map<std::string, AnyBinder> handlers_;
};

// What a property setter may need besides the value.
struct ReadContext {
    TForm& form;
    const HandlerTable& handlers;
};

using PropertySetter = std::function<void(TComponent& target, const PropertyValue& value, ReadContext& context)>;

// A class the layout data can name: its name, its base, how to create one,
// and its properties (inherited ones are found through the base).
class ClassInfo {
public:
    using Factory = TComponent* (*)(TComponent* owner);

    ClassInfo(const char* name, const ClassInfo* base, Factory factory) : Name(name), Base(base), Create(factory) {}

    const char* const Name;
    const ClassInfo* const Base;
    const Factory Create;  // null for classes the layout cannot create

    void AddProperty(const std::string& name, PropertySetter setter) { properties_[name] = std::move(setter); }
    const PropertySetter* FindProperty(const std::string& name) const;

private:
    std::map<std::string, PropertySetter> properties_;
};

// The classes a layout may create, by name; null when unknown.
const ClassInfo* FindClass(const std::string& name);

// Each framework class's description, defined in class_registry.cpp.
const ClassInfo& TComponentClass();
const ClassInfo& TControlClass();
const ClassInfo& TWinControlClass();
const ClassInfo& TImageClass();
const ClassInfo& TLabelClass();
const ClassInfo& TPanelClass();
const ClassInfo& TFormClass();
const ClassInfo& TApplicationEventsClass();
