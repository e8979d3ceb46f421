// The plain controls a layout is made of: pictures, labels and panels.
#pragma once

#include "forms/controls.h"

#include <optional>

class TImage : public TControl {
public:
    explicit TImage(TComponent* Owner);
    const ClassInfo& Class() const override;

    TPicture* Picture() { return &picture_; }

    // Scale the picture to the whole control instead of natural size.
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    // Leave out the pixels that have the picture's bottom-left colour.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    void Paint(TCanvas& canvas) override;

protected:
    TResizePaint PaintOnResize(int newWidth, int newHeight) const override;

private:
    TPicture picture_;
    bool stretch_ = false;
    bool transparent_ = false;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
    const ClassInfo& Class() const override;

    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    // Only the characters are painted, not the background.
    bool Transparent = false;
    // The label takes the size of its text.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    void Loaded() override;
    void Paint(TCanvas& canvas) override;
    void ScaleBy(int m, int d) override;

protected:
    TResizePaint PaintOnResize(int newWidth, int newHeight) const override;

private:
    const platform::TextImage& Text();
    void TextChanged();
    String caption_;
    TFont font_;
    bool autoSize_ = true;
    std::optional<platform::TextImage> text_;  // drawn lazily, dropped on change
};

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* Owner);
    const ClassInfo& Class() const override;

    TBevelCut BevelOuter = TBevelCut::bvRaised;
    TBevelCut BevelInner = TBevelCut::bvNone;
    bool Bordered = false;
    String Caption;

protected:
    void PaintBackground(TCanvas& canvas) override;
    TResizePaint PaintOnResize(int newWidth, int newHeight) const override;
};
