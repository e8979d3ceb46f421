/*
 * Keeps the ownership tree and the name index in step. A component enters its owner's list when
 * constructed and takes itself out, with its name, when destroyed. SetName is the one place that
 * adds to the index FindComponent reads, so names are unique within one owner. ScaleInt is a
 * separate helper for scaling coordinates.
 */
#include "forms/component.h"

#include "forms/class_info.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Cleared first, so weak references already read null while the owned components are being
    // destroyed.
    if (lifetime_)
        *lifetime_ = nullptr;
    // Each owned component removes itself from components_ as it goes.
    while (!components_.empty())
        delete components_.back();
    if (owner_) {
        if (!name_.empty())
            owner_->named_.erase(name_);
        // Owners destroy the last created first: look from the back.
        auto& siblings = owner_->components_;
        auto found = std::find(siblings.rbegin(), siblings.rend(), this);
        if (found != siblings.rend())
            siblings.erase(std::next(found).base());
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
    if (name == name_)
        return;
    if (owner_) {
        // Checked before anything changes, so a refused name leaves the old one in place.
        if (!name.empty() && owner_->FindComponent(name))
            throw Exception("A component named " + name + " already exists");
        if (!name_.empty())
            owner_->named_.erase(name_);
        if (!name.empty())
            owner_->named_.emplace(name, this);
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const String& name) const
{
    auto found = named_.find(name);
    return found == named_.end() ? nullptr : found->second;
}

int ScaleInt(int a, int b, int c)
{
    // Halves round away from zero: 5 * 3 / 2 gives 8 and -5 * 3 / 2 gives -8.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    // Scaling up may pass the end of int's range; it stops there.
    return ClampToInt(negative ? -magnitude : magnitude);
}
