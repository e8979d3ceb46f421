#include "support/offscreen_app.h"

namespace {

class Alignment : public OffscreenAppTest {};

TEST_F(Alignment, placeholder)
{
    TForm form(nullptr);
    EXPECT_EQ(form.Width(), 0);
}

}  // namespace
