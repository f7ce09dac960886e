// The terminal input decoder on any bytes.  The keys decoded must not
// depend on how the terminal's reads cut the bytes (all at once, or one
// byte per read); a decode whose wait is over leaves nothing pending; the
// mouse pointer stays on the screen.
#include <cstring>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

bool Same(const std::vector<TermInput>& a, const std::vector<TermInput>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TermInput &x = a[i], &y = b[i];
    if (x.Type != y.Type || x.Code != y.Code) return false;
    if (x.Type != TermInput::Mouse) continue;
    const MouseReport &p = x.Report, &q = y.Report;
    if (p.X != q.X || p.Y != q.Y || p.Button != q.Button || p.Press != q.Press ||
        p.Motion != q.Motion || p.Wheel != q.Wheel)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TermInput> whole, bytewise;
  KeyDecoder a;
  a.Feed(data, size);
  a.Decode(false, whole);
  const bool pending = a.Incomplete();
  a.Decode(true, whole);
  FUZZ_CHECK(!a.Incomplete());

  KeyDecoder b;
  for (size_t i = 0; i < size; ++i) {
    b.Feed(data + i, 1);
    b.Decode(false, bytewise);
  }
  FUZZ_CHECK(b.Incomplete() == pending);
  b.Decode(true, bytewise);
  FUZZ_CHECK(Same(whole, bytewise));

  MousePointer pointer;
  pointer.SetScreen(80, 25);
  pointer.Reset();
  int buttons = 0;
  for (const TermInput& in : whole) {
    if (in.Type != TermInput::Mouse) continue;
    pointer.Track(in.Report);
    buttons = ButtonsAfter(buttons, in.Report);
    FUZZ_CHECK(pointer.X >= 0 && pointer.X <= 79 * 8 && pointer.Y >= 0 && pointer.Y <= 24 * 8);
    FUZZ_CHECK((buttons & ~(MouseLeft | MouseRight | MouseMiddle)) == 0);
  }
  return 0;
}
