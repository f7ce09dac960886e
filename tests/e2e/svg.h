// A captured screen as an SVG picture, for the README's pictures of the
// program (tests/e2e/screens/).
//
// Every cell is 9 x 18 pixels.  Colours 0-15 are the PC's sixteen text
// colours in the terminal's order (0 black, 1 red, 4 blue, ... 8-15 the
// bright ones), the default colours grey on black; reverse swaps them and
// bold brightens a dark foreground, as the terminal shows them.  Characters
// are drawn as text in a monospaced font, except the block, shade and
// box-drawing characters, which are drawn as shapes so that frames join
// and fills cover their cells whatever font the viewer has.  The same
// screen always gives the same bytes.
#pragma once

#include <string>

#include "harness.h"

namespace e2e {

std::string ScreenSvg(const Screen& screen);

}  // namespace e2e
