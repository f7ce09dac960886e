#include "svg.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace e2e {

namespace {

const int CellW = 9, CellH = 18;
const int Baseline = 13;  // of the text, from the cell's top
const double Gap = 2;     // from a double line's middle to each of its lines

// The PC's colours in the terminal's order: black, red, green, brown, blue,
// magenta, cyan, grey, then the bright ones.
const char* const Palette[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                 "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                 "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

std::string Num(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

char32_t CodePoint(const std::string& s) {
  if (s.empty()) return U' ';
  const unsigned char c = s[0];
  if (c < 0x80) return c;
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || int(s.size()) <= extra) return U'?';
  char32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = cp << 6 | (char32_t(s[size_t(i)]) & 0x3F);
  return cp;
}

// The arms of a box-drawing character: up, right, down, left; 1 a single
// line, 2 a double one.
struct Box {
  char32_t Glyph;
  int Up, Right, Down, Left;
};

const Box Boxes[] = {
    {U'─', 0, 1, 0, 1}, {U'│', 1, 0, 1, 0}, {U'┌', 0, 1, 1, 0}, {U'┐', 0, 0, 1, 1},
    {U'└', 1, 1, 0, 0}, {U'┘', 1, 0, 0, 1}, {U'├', 1, 1, 1, 0}, {U'┤', 1, 0, 1, 1},
    {U'┬', 0, 1, 1, 1}, {U'┴', 1, 1, 0, 1}, {U'┼', 1, 1, 1, 1}, {U'═', 0, 2, 0, 2},
    {U'║', 2, 0, 2, 0}, {U'╒', 0, 2, 1, 0}, {U'╓', 0, 1, 2, 0}, {U'╔', 0, 2, 2, 0},
    {U'╕', 0, 0, 1, 2}, {U'╖', 0, 0, 2, 1}, {U'╗', 0, 0, 2, 2}, {U'╘', 1, 2, 0, 0},
    {U'╙', 2, 1, 0, 0}, {U'╚', 2, 2, 0, 0}, {U'╛', 1, 0, 0, 2}, {U'╜', 2, 0, 0, 1},
    {U'╝', 2, 0, 0, 2}, {U'╞', 1, 2, 1, 0}, {U'╟', 2, 1, 2, 0}, {U'╠', 2, 2, 2, 0},
    {U'╡', 1, 0, 1, 2}, {U'╢', 2, 0, 2, 1}, {U'╣', 2, 0, 2, 2}, {U'╤', 0, 2, 1, 2},
    {U'╥', 0, 1, 2, 1}, {U'╦', 0, 2, 2, 2}, {U'╧', 1, 2, 0, 2}, {U'╨', 2, 1, 0, 1},
    {U'╩', 2, 2, 0, 2}, {U'╪', 1, 2, 1, 2}, {U'╫', 2, 1, 2, 1}, {U'╬', 2, 2, 2, 2},
};

const Box* BoxOf(char32_t cp) {
  for (const Box& b : Boxes)
    if (b.Glyph == cp) return &b;
  return nullptr;
}

// Where the lines of one arm begin, measured from the cell's middle
// towards the arm's edge (a negative offset reaches past the middle), and
// how far each lies beside the middle.  before and after are the arms on
// either side of it, opposite the arm across the middle.
std::vector<std::pair<double, double>> ArmLines(int weight, int before, int after, int opposite) {
  if (weight == 0) return {};
  if (weight == 1) {
    double start = 0;
    if (opposite == 0 && before == 2 && after == 2) start = Gap;  // stops at the nearer line
    else if (opposite == 0 && (before == 2 || after == 2)) start = -Gap;  // a corner
    return {{start, 0}};
  }
  auto start = [](int side, int other) {
    if (side == 2) return Gap;
    if (side == 1) return 0.0;
    return other == 2 ? -Gap : 0.0;
  };
  return {{start(before, after), -Gap}, {start(after, before), Gap}};
}

// A line of a frame: along x at y = At (or along y at x = At) from From to
// To.
struct Line {
  bool Vertical;
  double At, From, To;
  bool operator<(const Line& o) const {
    return std::tie(Vertical, At, From, To) < std::tie(o.Vertical, o.At, o.From, o.To);
  }
};

// The lines as path data, those that meet or overlap on one row or column
// joined into one.
std::string PathData(std::vector<Line> lines) {
  std::sort(lines.begin(), lines.end());
  std::string d;
  for (size_t i = 0; i < lines.size();) {
    Line l = lines[i];
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].Vertical == l.Vertical && lines[j].At == l.At &&
           lines[j].From <= l.To;
         ++j)
      l.To = std::max(l.To, lines[j].To);
    if (l.Vertical) d += "M" + Num(l.At) + " " + Num(l.From) + "V" + Num(l.To);
    else d += "M" + Num(l.From) + " " + Num(l.At) + "H" + Num(l.To);
    i = j;
  }
  return d;
}

struct Look {
  int Fg = 7, Bg = 0;
};

Look LookOf(const ScreenCell& c) {
  Look look;
  if (c.Fg >= 0 && c.Fg < 16) look.Fg = c.Fg;
  if (c.Bg >= 0 && c.Bg < 16) look.Bg = c.Bg;
  if (c.Bold && look.Fg < 8) look.Fg += 8;
  if (c.Reverse) std::swap(look.Fg, look.Bg);
  return look;
}

bool IsBlank(char32_t cp) { return cp == U' ' || cp == 0xA0; }
int ShadeLevel(char32_t cp) { return cp >= 0x2591 && cp <= 0x2593 ? int(cp - 0x2590) : 0; }

// The part of the cell a block character fills: left, top, width, height
// in cells.
bool BlockPart(char32_t cp, double& x, double& y, double& w, double& h) {
  x = y = 0;
  w = h = 1;
  switch (cp) {
    case 0x2588: return true;                     // full block
    case 0x2580: h = 0.5; return true;            // upper half
    case 0x2584: y = h = 0.5; return true;        // lower half
    case 0x258C: w = 0.5; return true;            // left half
    case 0x2590: x = w = 0.5; return true;        // right half
    default: return false;
  }
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string Rect(double x, double y, double w, double h, const std::string& fill) {
  return "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
         Num(h) + "\" fill=\"" + fill + "\"/>\n";
}

}  // namespace

std::string ScreenSvg(const Screen& screen) {
  const int width = screen.Cols * CellW, height = screen.Rows * CellH;
  std::string backs, fills, text;
  std::map<int, std::vector<Line>> lines;  // by colour
  std::set<std::pair<int, int>> shades;  // (level, colour) used

  for (int y = 1; y <= screen.Rows; ++y) {
    const int top = (y - 1) * CellH;
    // Backgrounds: one rectangle a run of one colour.
    for (int x = 1; x <= screen.Cols;) {
      const int bg = LookOf(screen.At(x, y)).Bg;
      int end = x;
      while (end < screen.Cols && LookOf(screen.At(end + 1, y)).Bg == bg) ++end;
      backs += Rect((x - 1) * CellW, top, (end - x + 1) * CellW, CellH, Palette[bg]);
      x = end + 1;
    }
    // Text: one element a run of one colour, blanks inside it kept.
    int runStart = 0, runFg = -1, runCells = 0;
    std::string run, blanks;
    auto flush = [&]() {
      if (runStart > 0)
        text += "<text x=\"" + Num((runStart - 1) * CellW) + "\" y=\"" + Num(top + Baseline) +
                "\" fill=\"" + Palette[runFg] + "\" textLength=\"" + Num(runCells * CellW) +
                "\">" + Escaped(run) + "</text>\n";
      runStart = 0;
      run.clear();
      blanks.clear();
    };
    for (int x = 1; x <= screen.Cols; ++x) {
      const ScreenCell& cell = screen.At(x, y);
      const Look look = LookOf(cell);
      const char32_t cp = CodePoint(cell.Text);
      const int left = (x - 1) * CellW;
      double bx, by, bw, bh;
      if (IsBlank(cp)) {
        if (runStart > 0) blanks += cell.Text.empty() ? " " : cell.Text;
        continue;
      }
      if (const Box* box = BoxOf(cp)) {
        flush();
        const double cx = left + CellW / 2.0, cy = top + CellH / 2.0 - 0.5;
        std::vector<Line>& l = lines[look.Fg];
        for (auto [start, beside] : ArmLines(box->Right, box->Up, box->Down, box->Left))
          l.push_back({false, cy + beside, cx + start - 0.5, double(left + CellW)});
        for (auto [start, beside] : ArmLines(box->Left, box->Up, box->Down, box->Right))
          l.push_back({false, cy + beside, double(left), cx - start + 0.5});
        for (auto [start, beside] : ArmLines(box->Down, box->Left, box->Right, box->Up))
          l.push_back({true, cx + beside, cy + start - 0.5, double(top + CellH)});
        for (auto [start, beside] : ArmLines(box->Up, box->Left, box->Right, box->Down))
          l.push_back({true, cx + beside, double(top), cy - start + 0.5});
      } else if (const int level = ShadeLevel(cp)) {
        flush();
        shades.insert({level, look.Fg});
        int end = x;
        while (end < screen.Cols && CodePoint(screen.At(end + 1, y).Text) == cp &&
               LookOf(screen.At(end + 1, y)).Fg == look.Fg)
          ++end;
        fills += Rect(left, top, (end - x + 1) * CellW, CellH,
                      "url(#shade" + std::to_string(level) + "-" + std::to_string(look.Fg) + ")");
        x = end;
      } else if (BlockPart(cp, bx, by, bw, bh)) {
        flush();
        fills += Rect(left + bx * CellW, top + by * CellH, bw * CellW, bh * CellH, Palette[look.Fg]);
      } else {
        if (runStart > 0 && look.Fg != runFg) flush();
        if (runStart == 0) {
          runStart = x;
          runFg = look.Fg;
        }
        run += blanks + cell.Text;
        blanks.clear();
        runCells = x - runStart + 1;
      }
    }
    flush();
  }

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) +
                    "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " +
                    Num(height) + "\">\n";
  if (!shades.empty()) {
    // Light, medium and dark shade: a quarter, a half and three quarters
    // of every 4 x 4 pixels in the foreground colour.
    static const char* const Dots[4] = {"", "M0 0h2v2h-2z", "M0 0h2v2h-2zM2 2h2v2h-2z",
                                        "M0 0h4v2h-2v2h-2z"};
    out += "<defs>\n";
    for (auto [level, colour] : shades)
      out += "<pattern id=\"shade" + std::to_string(level) + "-" + std::to_string(colour) +
             "\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\"><path d=\"" +
             Dots[level] + "\" fill=\"" + Palette[colour] + "\"/></pattern>\n";
    out += "</defs>\n";
  }
  out += backs + fills;
  if (!lines.empty()) {
    out += "<g fill=\"none\" stroke-width=\"1\">\n";
    for (auto& [colour, l] : lines)
      out += "<path stroke=\"" + std::string(Palette[colour]) + "\" d=\"" + PathData(l) + "\"/>\n";
    out += "</g>\n";
  }
  if (!text.empty())
    out += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\" "
           "xml:space=\"preserve\">\n" +
           text + "</g>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace e2e
