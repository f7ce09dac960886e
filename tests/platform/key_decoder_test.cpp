#include "platform/key_decoder.h"

#include "platform/machine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Decoded input as text: characters in decimal, extended keys as "0+scan",
// mouse reports as "M(button,x,y,p|r|m|w)".
std::string Show(const std::vector<TermInput>& in) {
  std::string out;
  for (const TermInput& t : in) {
    if (!out.empty()) out += ' ';
    if (t.Type == TermInput::Char) {
      out += std::to_string(t.Code);
    } else if (t.Type == TermInput::Extended) {
      out += "0+" + std::to_string(t.Code);
    } else {
      const MouseReport& r = t.Report;
      char kind = r.Wheel ? 'w' : r.Motion ? 'm' : r.Press ? 'p' : 'r';
      out += "M(" + std::to_string(r.Button) + "," + std::to_string(r.X) + "," +
             std::to_string(r.Y) + "," + kind + ")";
    }
  }
  return out;
}

// All bytes at once, then the wait over.
std::string Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed(bytes);
  d.Decode(false, out);
  d.Decode(true, out);
  EXPECT_FALSE(d.Incomplete()) << bytes;
  return Show(out);
}

struct Case {
  const char* Bytes;
  const char* Keys;
};

}  // namespace

TEST(KeyDecoder, KeysToDosCodes) {
  const Case cases[] = {
      // Cursor and editing keys, CSI and SS3 forms.
      {"\033[A", "0+72"}, {"\033[B", "0+80"}, {"\033[C", "0+77"}, {"\033[D", "0+75"},
      {"\033OA", "0+72"}, {"\033[H", "0+71"}, {"\033[F", "0+79"}, {"\033OH", "0+71"},
      {"\033[1~", "0+71"}, {"\033[4~", "0+79"}, {"\033[7~", "0+71"}, {"\033[8~", "0+79"},
      {"\033[2~", "0+82"}, {"\033[3~", "0+83"}, {"\033[5~", "0+73"}, {"\033[6~", "0+81"},
      // Function keys: xterm, the old VT forms, the Linux console.
      {"\033OP", "0+59"}, {"\033OS", "0+62"}, {"\033[11~", "0+59"}, {"\033[15~", "0+63"},
      {"\033[17~", "0+64"}, {"\033[21~", "0+68"}, {"\033[[A", "0+59"}, {"\033[[E", "0+63"},
      {"\033[23~", "0+133"}, {"\033[24~", "0+134"},
      // Modifiers as the DOS keyboard gives them.
      {"\033[1;5D", "0+115"}, {"\033[1;5C", "0+116"}, {"\033[1;2A", "0+72"},
      {"\033[1;2P", "0+84"}, {"\033[15;5~", "0+98"}, {"\033[15;3~", "0+108"},
      {"\033[5;5~", "0+132"}, {"\033[Z", "0+15"},
      // Alt by Esc prefix and by Meta.
      {"\033x", "0+45"}, {"\033X", "0+45"}, {"\033j", "0+36"}, {"\0331", "0+120"},
      {"\xF8", "0+45"}, {"\xE1", "0+30"}, {"\033!", ""},
      // A lone Esc, two of them, Esc before a key.
      {"\033", "27"}, {"\033\033", "27 27"}, {"\033\033[A", "27 0+72"},
      // Control keys arrive as themselves; Backspace and Ctrl-@ as on DOS.
      {"\x7F", "8"}, {"\x08", "8"}, {"\r", "13"}, {"\x03", "3"}, {"\x1C", "28"},
      {"\x1A", "26"}, {"\x19", "25"}, {"\t", "9"},
      // UTF-8 to code page 437; characters it lacks and control glyphs vanish.
      {"\xC3\xBC", "129"}, {"\xC3\xA9", "130"}, {"\xE2\x96\x91", "176"}, {"\xE2\x82\xAC", ""},
      {"\xE2\x98\xBA", ""}, {"\xE2\x86\x90", ""}, {"a\xC3\xA4z", "97 132 122"},
      // Broken UTF-8: overlong, surrogate, a lone continuation byte.
      {"\xC0\x80", ""}, {"\xED\xA0\x80", ""}, {"\xE0\x80\x80", ""},
      // Keypad in application mode.
      {"\033OM", "13"}, {"\033Op", "48"}, {"\033Ok", "43"},
      // Reports and keys of no meaning here vanish whole.
      {"\033[I", ""}, {"\033[?1;2c", ""}, {"\033[200~", ""}, {"\033[2 q", ""},
      {"\033[99~", ""}, {"\033[E", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Keys) << "bytes: " << c.Bytes + 1;
  std::string nul(1, '\0');
  EXPECT_EQ(Decode(nul), "0+3");
}

TEST(KeyDecoder, BrokenSequencesLeaveTheRestIntact) {
  const Case cases[] = {
      // Cut off by another sequence or a control character.
      {"\033[12\033[B", "0+80"},
      {"\033[1;\rx", "13 120"},
      // A cut sequence at the end is dropped, not typed.
      {"\033[12;", ""},
      {"\033O5", ""},
      // Esc [ and Esc O alone are Alt combinations.
      {"\033[", "0+26"},
      {"\033O", "0+24"},
      // Numbers too big to hold are capped, an over-long sequence dropped
      // through its final byte.
      {"\033[99999999999999999999A", "0+72"},
      {"\033[<0;99999999999;1M", "M(0,99999,0,p)"},
      // A parameter byte after an intermediate: ignored through the final
      // byte, never typed.
      {"\033[<35;-3;-7Mx", "120"},
      {"\033[1$2;5~\033[B", "0+80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Keys) << "bytes: " << c.Bytes + 1;
  EXPECT_EQ(Decode("\033[" + std::string(200, '1') + "Ax"), "120");
  EXPECT_EQ(Decode("\033[" + std::string(200, ';') + "\033[A"), "0+72");
}

TEST(KeyDecoder, MouseReports) {
  const Case cases[] = {
      {"\033[<0;10;5M", "M(0,9,4,p)"},
      {"\033[<0;10;5m", "M(0,9,4,r)"},
      {"\033[<2;1;1M", "M(2,0,0,p)"},
      {"\033[<32;11;5M", "M(0,10,4,m)"},
      {"\033[<35;20;7M", "M(3,19,6,m)"},
      {"\033[<64;1;1M", "M(0,0,0,w)"},
      {"\033[<0;0;0M", ""},       // no cell 0
      {"\033[<0;5M", ""},         // too few numbers
      {"\033[M !!", "M(0,0,0,p)"},  // the old three-byte form
      {"\033[M#!!", "M(3,0,0,r)"},
      {"\033[<0;2;2Mq", "M(0,1,1,p) 113"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Keys) << "bytes: " << c.Bytes + 1;
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed("\033[1;5");
  d.Decode(false, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Incomplete());
  d.Feed("A");
  d.Decode(false, out);
  EXPECT_EQ(Show(out), "0+141");
  out.clear();
  d.Feed("\xC3");
  d.Decode(false, out);
  EXPECT_TRUE(out.empty());
  d.Feed("\xBC\033");
  d.Decode(false, out);
  EXPECT_EQ(Show(out), "129");
  d.Decode(true, out);  // the Esc was alone
  EXPECT_EQ(Show(out), "129 27");
  EXPECT_FALSE(d.Incomplete());
}

// Whatever arrives, and however it is cut into reads, decoding ends with
// nothing held and the same keys as all at once.
TEST(KeyDecoder, ArbitraryBytesInAnyPieces) {
  std::mt19937 rng(437);
  const std::string pieces[] = {"\033", "[", "O", "<", ";", "1", "5", "~", "M", "m", "A",
                                "\xC3", "\xBC", "\xE2", "\x80", "\xFF", "a", "\r", "\x7F"};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    int length = int(rng() % 300);
    for (int i = 0; i < length; ++i) {
      if (rng() % 3 == 0)
        bytes += char(rng() % 256);
      else
        bytes += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    std::string whole = Decode(bytes);
    KeyDecoder d;
    std::vector<TermInput> out;
    size_t at = 0;
    while (at < bytes.size()) {
      size_t n = 1 + rng() % 7;
      if (n > bytes.size() - at) n = bytes.size() - at;
      d.Feed(bytes.substr(at, n));
      d.Decode(false, out);
      at += n;
    }
    d.Decode(true, out);
    EXPECT_FALSE(d.Incomplete());
    EXPECT_EQ(Show(out), whole) << "round " << round;
  }
}

TEST(MousePointer, StandsWhereTheTerminalSaysWithinTheScreen) {
  MousePointer p;
  p.SetScreen(80, 25);
  p.Reset();
  EXPECT_EQ(p.X, 320);
  EXPECT_EQ(p.Y, 96);
  MouseReport r;
  r.Motion = true;
  r.X = 9;
  r.Y = 4;
  p.Track(r);  // the first report places the pointer
  EXPECT_EQ(p.X, 72);
  EXPECT_EQ(p.Y, 32);
  p.SetPosition(80, 80);  // parked: the next report jumps to the real place
  EXPECT_EQ(p.X, 80);
  r.X = 10;
  r.Y = 6;
  p.Track(r);
  EXPECT_EQ(p.X, 80);
  EXPECT_EQ(p.Y, 48);
  r.X = 500;  // far outside the screen: the pointer stops at its edge
  r.Y = 500;
  p.Track(r);
  EXPECT_EQ(p.X, 79 * 8);
  EXPECT_EQ(p.Y, 24 * 8);
  r.X = -5;
  r.Y = -5;
  p.Track(r);
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 0);
  p.SetPosition(5000, -3);
  EXPECT_EQ(p.X, 79 * 8);
  EXPECT_EQ(p.Y, 0);
}

TEST(MousePointer, Buttons) {
  auto report = [](int button, bool press, bool motion = false, bool wheel = false) {
    MouseReport r;
    r.Button = button;
    r.Press = press;
    r.Motion = motion;
    r.Wheel = wheel;
    return r;
  };
  const int L = MouseLeft, R = MouseRight, Mid = MouseMiddle;
  EXPECT_EQ(ButtonsAfter(0, report(0, true)), L);
  EXPECT_EQ(ButtonsAfter(L, report(0, true, true)), L);  // dragging
  EXPECT_EQ(ButtonsAfter(L, report(2, true)), L | R);
  EXPECT_EQ(ButtonsAfter(L | R, report(0, false)), R);
  EXPECT_EQ(ButtonsAfter(R, report(0, true, false, true)), R);  // the wheel is no button
  EXPECT_EQ(ButtonsAfter(R, report(1, true)), R | Mid);
  // A motion with no button held clears buttons whose release was lost.
  EXPECT_EQ(ButtonsAfter(R | Mid, report(3, true, true)), 0);
  EXPECT_EQ(ButtonsAfter(L | R, report(3, false)), 0);  // the old form's release of all
}
