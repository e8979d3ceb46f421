// Components by name and by ownership: an owner finds what it owns by name
// whatever was renamed or destroyed before, and a component destroyed out
// of order leaves its owner and its parent holding exactly the others.
#include "support/offscreen_app.h"

#include <limits>
#include <vector>

namespace {

// The form is both owner and parent of each panel made by Panel, so a panel appears in two lists,
// the owned components and the held controls. Owned and Held copy these through the public index
// functions so that whole lists, order included, can be compared.
class Components : public OffscreenAppTest {
protected:
    TForm* form = new TForm(&App());

    TPanel* Panel(const String& name)
    {
        auto* panel = new TPanel(form);
        panel->SetName(name);
        panel->SetParent(form);
        return panel;
    }

    std::vector<TComponent*> Owned() const
    {
        std::vector<TComponent*> owned;
        for (int i = 0; i < form->ComponentCount(); ++i)
            owned.push_back(form->Components(i));
        return owned;
    }

    std::vector<TControl*> Held() const
    {
        std::vector<TControl*> held;
        for (int i = 0; i < form->ControlCount(); ++i)
            held.push_back(form->Controls(i));
        return held;
    }
};

TEST_F(Components, a_renamed_component_answers_to_its_new_name_only)
{
    TPanel* panel = Panel("Before");
    panel->SetName("After");
    EXPECT_EQ(form->FindComponent("After"), panel);
    EXPECT_EQ(form->FindComponent("Before"), nullptr);
    // Its old name is free for another.
    TPanel* other = Panel("Before");
    EXPECT_EQ(form->FindComponent("Before"), other);
    // Clearing the name also takes it out of the lookup, and searching for an empty name finds
    // nothing even though a nameless panel now exists.
    panel->SetName("");
    EXPECT_EQ(form->FindComponent("After"), nullptr);
    EXPECT_EQ(form->FindComponent(""), nullptr);
}

TEST_F(Components, a_taken_name_is_refused_and_the_component_keeps_its_own)
{
    TPanel* first = Panel("First");
    TPanel* second = Panel("Second");
    // The refusal must come before anything is changed: afterwards both panels are still found
    // under their old names.
    EXPECT_THROW(second->SetName("First"), Exception);
    EXPECT_EQ(second->Name(), "Second");
    EXPECT_EQ(form->FindComponent("First"), first);
    EXPECT_EQ(form->FindComponent("Second"), second);
    second->SetName("Second");  // its own name is no clash
    EXPECT_EQ(form->FindComponent("Second"), second);
}

TEST_F(Components, names_belong_to_their_owner)
{
    Panel("Shared");
    // A second owner beside the first, so the same name can exist twice without a clash.
    TForm* elsewhere = new TForm(&App());
    auto* panel = new TPanel(elsewhere);
    EXPECT_NO_THROW(panel->SetName("Shared"));
    EXPECT_EQ(elsewhere->FindComponent("Shared"), panel);
    EXPECT_NE(form->FindComponent("Shared"), panel);
}

TEST_F(Components, one_destroyed_out_of_order_leaves_the_others_in_their_order)
{
    TPanel* a = Panel("A");
    TPanel* b = Panel("B");
    TPanel* c = Panel("C");
    // The middle one goes first and the front one later, so the gap has to close at both places
    // with the rest keeping their order.
    delete b;
    EXPECT_EQ(Owned(), (std::vector<TComponent*>{a, c}));
    EXPECT_EQ(Held(), (std::vector<TControl*>{a, c}));
    EXPECT_EQ(form->FindComponent("B"), nullptr);
    EXPECT_EQ(form->FindComponent("C"), c);
    delete a;
    EXPECT_EQ(Owned(), (std::vector<TComponent*>{c}));
    EXPECT_EQ(Held(), (std::vector<TControl*>{c}));
    // The destroyed panel's name is free again, and the new panel is added at the end, not in the
    // old gap.
    TPanel* again = Panel("B");
    EXPECT_EQ(Held(), (std::vector<TControl*>{c, again}));
}

struct Scaling {
    int value, by, over, scaled;
};

// The result is value * by / over: -11 * 144 / 96 is -16.5 and gives -17, while 232 * 20 / 13 is
// about 356.9 and gives 357. The product may exceed int as long as the result fits: kIntMax * 13 /
// 20 still gives 1395864371. Negating kIntMin gives one more than int can hold, so it stops at
// kIntMax.
TEST(ScaleInt, rounds_halves_away_from_zero_and_stops_at_the_ends_of_int)
{
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    for (const Scaling& c : {Scaling{-11, 144, 96, -17}, Scaling{11, 144, 96, 17}, Scaling{5, 1, 2, 3},
                             Scaling{-5, 1, 2, -3}, Scaling{232, 20, 13, 357}, Scaling{7, -1, 2, -4},
                             Scaling{kIntMax, 3, 2, kIntMax}, Scaling{kIntMin, 3, 2, kIntMin},
                             Scaling{kIntMin, -1, 1, kIntMax}, Scaling{kIntMax, 13, 20, 1395864371}}) {
        EXPECT_EQ(ScaleInt(c.value, c.by, c.over), c.scaled) << c.value << " * " << c.by << " / " << c.over;
    }
}

}  // namespace
