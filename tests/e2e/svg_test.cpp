// The picture renderer on a small capture of a known screen.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "svg.h"

namespace {

// Two rows as tmux capture-pane -e gives them: blue on cyan text with a
// character that needs escaping, a double corner and a light shade in
// bright white on blue; then default colours, a reversed letter and a red
// full block.
const char Capture[] =
    "\033[34m\033[46m<b\033[97m\033[44m\xE2\x95\x94\xE2\x96\x91\033[0m\n"
    "x \033[7my\033[27m\033[31m\xE2\x96\x88\033[0m\n";

TEST(ScreenSvg, DrawsColoursFramesShadesAndText) {
  const std::string svg = e2e::ScreenSvg(e2e::Screen::Parse(Capture, 4, 2));
  EXPECT_EQ(svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"36\" height=\"36\" "
            "viewBox=\"0 0 36 36\">\n"
            "<defs>\n"
            "<pattern id=\"shade1-15\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
            "<path d=\"M0 0h2v2h-2z\" fill=\"#ffffff\"/></pattern>\n"
            "</defs>\n"
            // Backgrounds, a rectangle a run of one colour.
            "<rect x=\"0\" y=\"0\" width=\"18\" height=\"18\" fill=\"#00aaaa\"/>\n"
            "<rect x=\"18\" y=\"0\" width=\"18\" height=\"18\" fill=\"#0000aa\"/>\n"
            "<rect x=\"0\" y=\"18\" width=\"18\" height=\"18\" fill=\"#000000\"/>\n"
            "<rect x=\"18\" y=\"18\" width=\"9\" height=\"18\" fill=\"#aaaaaa\"/>\n"
            "<rect x=\"27\" y=\"18\" width=\"9\" height=\"18\" fill=\"#000000\"/>\n"
            // The shade and the block.
            "<rect x=\"27\" y=\"0\" width=\"9\" height=\"18\" fill=\"url(#shade1-15)\"/>\n"
            "<rect x=\"27\" y=\"18\" width=\"9\" height=\"18\" fill=\"#aa0000\"/>\n"
            // The corner: the outer lines meet at (20.5, 6.5), the inner
            // ones at (24.5, 10.5).
            "<g fill=\"none\" stroke-width=\"1\">\n"
            "<path stroke=\"#ffffff\" d=\"M20 6.5H27M24 10.5H27M20.5 6V18M24.5 10V18\"/>\n"
            "</g>\n"
            "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\" "
            "xml:space=\"preserve\">\n"
            "<text x=\"0\" y=\"13\" fill=\"#0000aa\" textLength=\"18\">&lt;b</text>\n"
            "<text x=\"0\" y=\"31\" fill=\"#aaaaaa\" textLength=\"9\">x</text>\n"
            "<text x=\"18\" y=\"31\" fill=\"#000000\" textLength=\"9\">y</text>\n"
            "</g>\n"
            "</svg>\n");
}

}  // namespace
