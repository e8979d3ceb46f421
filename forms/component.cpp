#include "forms/component.h"

#include "forms/class_info.h"

#include <algorithm>
#include <cstdlib>

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    if (lifetime_)
        *lifetime_ = nullptr;
    // Each owned component removes itself from components_ as it goes.
    while (!components_.empty())
        delete components_.back();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

const std::shared_ptr<TComponent*>& TComponent::LifetimeCell()
{
    if (!lifetime_)
        lifetime_ = std::make_shared<TComponent*>(this);
    return lifetime_;
}

const ClassInfo& TComponent::Class() const
{
    return TComponentClass();
}

String TComponent::ClassName() const
{
    return Class().Name;
}

void TComponent::SetName(const String& name)
{
    if (owner_ && !name.empty()) {
        const TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw Exception("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* component : components_) {
        if (component->name_ == name)
            return component;
    }
    return nullptr;
}

int ScaleInt(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}
