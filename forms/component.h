// Components: named objects that own other components. Destroying an owner
// destroys everything it owns, last created first; that is the framework's
// whole memory model.
#pragma once

#include "forms/types.h"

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

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    String name_;
    bool loading_ = false;
};
