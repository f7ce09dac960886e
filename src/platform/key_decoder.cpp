#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/machine.h"

namespace {

const uint8_t Esc = 0x1B;

// Keys that come as escape sequences, and their DOS scan codes plain, with
// Shift, with Ctrl and with Alt.
enum Special { Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del, F1 };
const uint8_t CursorScan[10][4] = {
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
};

// xterm's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8) as the
// column of the tables: 0 plain, 1 Shift, 2 Ctrl, 3 Alt.
int ModColumn(int param) {
  int bits = param > 1 ? param - 1 : 0;
  if (bits & 4) return 2;
  if (bits & (2 | 8)) return 3;
  if (bits & 1) return 1;
  return 0;
}

// Scan code of a special key (F1 + n for the function keys 1..12).
int ScanOf(int key, int param) {
  int col = ModColumn(param);
  if (key < F1) return CursorScan[key][col];
  int n = key - F1;  // 0-based function key
  if (n < 10) {
    static const uint8_t Base[4] = {0x3B, 0x54, 0x5E, 0x68};
    return Base[col] + n;
  }
  if (n < 12) {
    static const uint8_t Base[4] = {0x85, 0x87, 0x89, 0x8B};
    return Base[col] + (n - 10);
  }
  return -1;
}

void PushChar(std::vector<TermInput>& out, uint8_t ch) {
  TermInput in;
  in.Type = TermInput::Char;
  in.Code = ch;
  out.push_back(in);
}

void PushExt(std::vector<TermInput>& out, int scan) {
  if (scan < 0) return;
  TermInput in;
  in.Type = TermInput::Extended;
  in.Code = uint8_t(scan);
  out.push_back(in);
}

// The key of a sequence that ends in one of the letters A-D, H, F, P-S
// (cursor keys, Home, End, F1-F4), for CSI and SS3 alike.
int LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F1 + 1;
    case 'R': return F1 + 2;
    default: return F1 + 3;  // 'S'
  }
}

void PushMouse(std::vector<TermInput>& out, const MouseReport& r) {
  TermInput in;
  in.Type = TermInput::Mouse;
  in.Report = r;
  out.push_back(in);
}

// The numbers of a parameter string "1;5" (sub-parameters after ':' are
// skipped); each is capped so that hostile input cannot overflow.
std::vector<int> Numbers(const std::string& params) {
  std::vector<int> nums;
  int value = 0;
  bool any = false, sub = false;
  for (char c : params) {
    if (c == ';') {
      nums.push_back(any ? value : 0);
      value = 0;
      any = sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      value = value * 10 + (c - '0');
      if (value > 100000) value = 100000;
      any = true;
    }
  }
  nums.push_back(any ? value : 0);
  return nums;
}

// A mouse report: the button byte and the 1-based cell of the terminal.
MouseReport MakeReport(int b, int x, int y, bool press) {
  MouseReport r;
  r.X = x - 1;
  r.Y = y - 1;
  r.Motion = (b & 32) != 0;
  r.Wheel = (b & (64 | 128)) != 0;
  r.Button = b & 3;
  r.Press = press;
  return r;
}

}  // namespace

int AltScanCode(uint8_t c) {
  static const uint8_t Letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return Letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return Letters[c - 'A'];
  if (c >= '1' && c <= '9') return 0x78 + (c - '1');
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    case 0x7F:
    case 0x08: return 0x0E;  // Alt-Backspace
    case 0x0D: return 0x1C;  // Alt-Enter
    case 0x09: return 0xA5;  // Alt-Tab
    default: return -1;
  }
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t count) {
  Buf.append(reinterpret_cast<const char*>(bytes), count);
}

void KeyDecoder::Decode(bool timedOut, std::vector<TermInput>& out) {
  size_t i = 0;
  while (i < Buf.size()) {
    uint8_t b = uint8_t(Buf[i]);
    if (Skipping) {
      if (b >= 0x20 && b <= 0x7E) {
        Skipping = b < 0x40;
        ++i;
        continue;
      }
      Skipping = false;
    }
    size_t used;
    if (b == Esc) {
      used = Escape(i, timedOut, out);
    } else if (b >= 0x80) {
      used = HighByte(i, timedOut, out);
    } else {
      used = 1;
      if (b == 0)
        PushExt(out, 0x03);  // Ctrl-@, as the BIOS gives it
      else if (b == 0x7F)
        PushChar(out, 8);  // the Backspace key
      else
        PushChar(out, b);
    }
    if (used == 0) break;  // incomplete: wait for more
    i += used;
  }
  Buf.erase(0, i);
}

size_t KeyDecoder::Escape(size_t i, bool timedOut, std::vector<TermInput>& out) {
  if (i + 1 >= Buf.size()) {
    if (!timedOut) return 0;
    PushChar(out, 27);
    return 1;
  }
  uint8_t c = uint8_t(Buf[i + 1]);
  if (c == '[') return Csi(i, timedOut, out);
  if (c == 'O') return Ss3(i, timedOut, out);
  if (c == Esc) {
    PushChar(out, 27);  // the first Esc alone; the second starts anew
    return 1;
  }
  if (c >= 0x80) return 1;  // Alt with a non-ASCII character: the character alone
  PushExt(out, AltScanCode(c));  // unknown Alt combinations vanish
  return 2;
}

size_t KeyDecoder::Csi(size_t i, bool timedOut, std::vector<TermInput>& out) {
  const size_t n = Buf.size();
  size_t j = i + 2;
  if (j >= n) {
    if (!timedOut) return 0;
    PushExt(out, AltScanCode('['));
    return 2;
  }
  // The Linux console's function keys: Esc [ [ A .. E.
  if (Buf[j] == '[') {
    if (j + 1 >= n) return timedOut ? n - i : 0;
    uint8_t c = uint8_t(Buf[j + 1]);
    if (c >= 'A' && c <= 'E') {
      PushExt(out, ScanOf(F1 + (c - 'A'), 1));
      return 4;
    }
    return 3;
  }
  // The old mouse report: Esc [ M and three bytes.
  if (Buf[j] == 'M') {
    if (j + 3 >= n) return timedOut ? n - i : 0;
    int b = uint8_t(Buf[j + 1]) - 32, x = uint8_t(Buf[j + 2]) - 32, y = uint8_t(Buf[j + 3]) - 32;
    if (b >= 0 && x >= 1 && y >= 1) {
      MouseReport r = MakeReport(b, x, y, (b & 3) != 3);
      if (!r.Press && !r.Motion) r.Button = 3;  // a release names no button
      PushMouse(out, r);
    }
    return 6;
  }
  const size_t MaxLength = 64;
  size_t k = j;
  while (k < n && uint8_t(Buf[k]) >= 0x30 && uint8_t(Buf[k]) <= 0x3F && k - i < MaxLength) ++k;
  size_t paramEnd = k;
  while (k < n && uint8_t(Buf[k]) >= 0x20 && uint8_t(Buf[k]) <= 0x2F && k - i < MaxLength) ++k;
  if (k - i >= MaxLength) {
    Skipping = true;  // too long to be a key: dropped with what follows
    return k - i;
  }
  if (k >= n) return timedOut ? n - i : 0;
  uint8_t final = uint8_t(Buf[k]);
  if (final < 0x40 || final > 0x7E) {
    // A parameter byte after an intermediate one: the sequence is ignored
    // through its final byte, as terminals do.  A control byte cuts it off
    // and stays.
    if (final >= 0x30 && final <= 0x3F) Skipping = true;
    return k - i;
  }
  std::string params = Buf.substr(j, paramEnd - j);
  bool intermediates = k != paramEnd;
  size_t used = k + 1 - i;
  if (intermediates) return used;
  if (!params.empty() && params[0] == '<') {
    if (final == 'M' || final == 'm') {
      std::vector<int> v = Numbers(params.substr(1));
      if (v.size() == 3 && v[1] >= 1 && v[2] >= 1)
        PushMouse(out, MakeReport(v[0], v[1], v[2], final == 'M'));
    }
    return used;
  }
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) return used;
  std::vector<int> v = Numbers(params);
  int mod = v.size() >= 2 ? v[1] : 1;
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
    case 'P': case 'Q': case 'R': case 'S':
      PushExt(out, ScanOf(LetterKey(final), mod));
      break;
    case 'Z': PushExt(out, 0x0F); break;  // Shift-Tab
    case '~': {
      int key = -1;
      switch (v[0]) {
        case 1: case 7: key = Home; break;
        case 2: key = Ins; break;
        case 3: key = Del; break;
        case 4: case 8: key = End; break;
        case 5: key = PgUp; break;
        case 6: key = PgDn; break;
        case 11: case 12: case 13: case 14: case 15: key = F1 + (v[0] - 11); break;
        case 17: case 18: case 19: case 20: case 21: key = F1 + 5 + (v[0] - 17); break;
        case 23: case 24: key = F1 + 10 + (v[0] - 23); break;
        default: break;
      }
      if (key >= 0) PushExt(out, ScanOf(key, mod));
      break;
    }
    default:
      break;  // reports and keys of no meaning here
  }
  return used;
}

size_t KeyDecoder::Ss3(size_t i, bool timedOut, std::vector<TermInput>& out) {
  const size_t n = Buf.size();
  size_t j = i + 2;
  if (j >= n) {
    if (!timedOut) return 0;
    PushExt(out, AltScanCode('O'));
    return 2;
  }
  size_t k = j;
  while (k < n && k - j < 8 && ((Buf[k] >= '0' && Buf[k] <= '9') || Buf[k] == ';')) ++k;
  if (k >= n) return timedOut ? n - i : 0;
  uint8_t final = uint8_t(Buf[k]);
  if (final < 0x40 || final > 0x7E) return k - i;
  std::vector<int> v = Numbers(Buf.substr(j, k - j));
  int mod = v.back() > 0 ? v.back() : 1;
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
    case 'P': case 'Q': case 'R': case 'S':
      PushExt(out, ScanOf(LetterKey(final), mod));
      break;
    case 'M': PushChar(out, 13); break;  // keypad Enter
    case 'X': PushChar(out, '='); break;
    default:
      if (final >= 'j' && final <= 'y') PushChar(out, uint8_t("*+,-./0123456789"[final - 'j']));
      break;
  }
  return k + 1 - i;
}

size_t KeyDecoder::HighByte(size_t i, bool timedOut, std::vector<TermInput>& out) {
  const size_t n = Buf.size();
  uint8_t b = uint8_t(Buf[i]);
  // A byte with the high bit set that starts no UTF-8 character is Meta
  // with the character of its low seven bits.
  auto meta = [&]() -> size_t {
    PushExt(out, AltScanCode(uint8_t(b & 0x7F)));
    return 1;
  };
  size_t need = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
  if (need == 0) return meta();
  char32_t cp = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < need; ++k) {
    if (i + k >= n) return timedOut ? meta() : 0;
    uint8_t c = uint8_t(Buf[i + k]);
    if ((c & 0xC0) != 0x80) return meta();
    cp = (cp << 6) | (c & 0x3F);
  }
  bool valid = !(need == 3 && cp < 0x800) && !(need == 4 && cp < 0x10000) &&
               !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
  int mapped = valid ? UnicodeToCp437(cp) : -1;
  // Glyphs of the control codes would read as control keys: left out.
  if (mapped >= 0x20 && mapped != 0x7F) PushChar(out, uint8_t(mapped));
  return need;
}

// ---- Mouse pointer ----------------------------------------------------------

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int ButtonMask(int button) {
  switch (button) {
    case 0: return MouseLeft;
    case 1: return MouseMiddle;
    case 2: return MouseRight;
    default: return 0;
  }
}

}  // namespace

void MousePointer::SetScreen(int cols, int rows) {
  Cols = cols > 0 ? cols : 1;
  Rows = rows > 0 ? rows : 1;
  X = Clamp(X, 0, (Cols - 1) * 8);
  Y = Clamp(Y, 0, (Rows - 1) * 8);
}

void MousePointer::Reset() {
  X = (Cols / 2) * 8;
  Y = (Rows / 2) * 8;
}

void MousePointer::SetPosition(int x, int y) {
  X = Clamp(x, 0, (Cols - 1) * 8);
  Y = Clamp(y, 0, (Rows - 1) * 8);
}

void MousePointer::Track(const MouseReport& r) {
  // The terminal's word is the pointer's place: a parked or moved pointer
  // jumps to it without the jump counting as movement from there.
  SetPosition(Clamp(r.X, 0, Cols - 1) * 8, Clamp(r.Y, 0, Rows - 1) * 8);
}

int ButtonsAfter(int before, const MouseReport& r) {
  if (r.Wheel) return before;
  int mask = ButtonMask(r.Button);
  // Motion reports name the button held, or none.
  if (r.Motion) return r.Button == 3 ? 0 : (before | mask);
  if (r.Press) return before | mask;
  return r.Button == 3 ? 0 : (before & ~mask);
}
