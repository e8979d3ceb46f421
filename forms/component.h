// Components: named objects that own other components. Destroying an owner
// destroys everything it owns, last created first; that is the framework's
// whole memory model.
#pragma once

#include "forms/types.h"

#include <memory>
#include <unordered_map>
#include <vector>

class ClassInfo;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    // The class as the layout data names it ("TImage", "TForm1", ...).
    virtual const ClassInfo& Class() const;
    virtual String ClassName() const;

    const String& Name() const { return name_; }
    void SetName(const String& name);

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const String& name) const;

    // True while the layout data is being read into this component: setters
    // then only store values; sizing, alignment and events wait for Loaded().
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // Ends loading and lets the component settle now that all of its
    // properties are known.
    virtual void Loaded() { loading_ = false; }

    // The cell that weak references to this component share (TComponentRef);
    // it holds this component until its destruction, null from then on.
    const std::shared_ptr<TComponent*>& LifetimeCell();

private:
    std::shared_ptr<TComponent*> lifetime_;  // made when first asked for
    TComponent* owner_;
    std::vector<TComponent*> components_;
    // The named ones among components_, so that looking a name up (the
    // layout reader does it for every object) does not grow with their number.
    std::unordered_map<String, TComponent*> named_;
    String name_;
    bool loading_ = false;
};

// A reference to a component that does not keep it alive and reads as null
// once it is destroyed. Handlers may destroy any component, the one that
// called them included: code that calls a handler and then goes on holds
// what it still needs through one of these, never a plain pointer.
template <class T>
class TComponentRef {
public:
    TComponentRef() = default;
    TComponentRef(T* component) : cell_(component ? component->LifetimeCell() : nullptr) {}

    T* Get() const { return cell_ ? static_cast<T*>(*cell_) : nullptr; }

private:
    std::shared_ptr<TComponent*> cell_;
};
