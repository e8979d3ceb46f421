// Value types shared by the whole framework: colours, geometry, mouse and
// keyboard state, cursors, alignment, and the event signatures.
#pragma once

#include "forms/exceptions.h"
#include "platform/winapi.h"

#include <cstdint>
#include <functional>

// A colour as 0x00BBGGRR, the byte order of a Win32 COLORREF.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBtnFace = 0xF0F0F0;   // the default face of panels and forms
constexpr TColor clWindowText = 0x000000;

// `value`, held at the nearer end of int's range when it lies beyond it.
constexpr int ClampToInt(long long value)
{
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// Sides may lie anywhere in int's range, so a width or height, a difference
// of two, is worked out wider and held at the nearer end of the range.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return ClampToInt(static_cast<long long>(Right) - Left); }
    int Height() const { return ClampToInt(static_cast<long long>(Bottom) - Top); }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// Framebuffer pixels are 0x00RRGGBB; colours are stored 0x00BBGGRR.
constexpr std::uint32_t ColorToPixel(TColor color)
{
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
constexpr TMouseButton mbLeft = TMouseButton::mbLeft;
constexpr TMouseButton mbRight = TMouseButton::mbRight;
constexpr TMouseButton mbMiddle = TMouseButton::mbMiddle;

// Which modifier keys and mouse buttons are held.
class TShiftState {
public:
    enum Element : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
    TShiftState() = default;
    explicit TShiftState(unsigned bits) : bits_(bits) {}
    bool Contains(Element e) const { return (bits_ & e) != 0; }
    unsigned Bits() const { return bits_; }
    friend bool operator==(TShiftState a, TShiftState b) { return a.bits_ == b.bits_; }

private:
    unsigned bits_ = 0;
};

enum class TCursor { crDefault, crArrow, crSizeNESW, crSizeNS, crSizeNWSE, crSizeWE };

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poScreenCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMessageEvent = std::function<void(tagMSG& Msg, bool& Handled)>;

// Rounded a * b / c (halves away from zero), for scaling coordinates.
int ScaleInt(int a, int b, int c);

