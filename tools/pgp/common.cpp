/*
 * Writes messages and listings straight to the standard descriptors and holds the small text
 * helpers. Output goes through write(2) itself, so nothing is buffered here and nothing waits for
 * a flush at exit. Shown relies on Utf8Length to tell whole characters from stray bytes, and the
 * caseless comparisons and ParseSwitch rest on ToUpperAscii, which changes a to z alone and
 * ignores the locale.
 */
#include "common.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A signal that came before any byte was written just means another try; any other error drops
    // the rest of the text without a report.
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(n);
  }
}

// Length of the valid UTF-8 sequence at text[at], or 0.
size_t Utf8Length(const std::string& text, size_t at, uint32_t& cp) {
  unsigned char c = text[at];
  size_t len;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (at + len > text.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    unsigned char d = text[at + i];
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The smallest code point each length may carry, indexed by len, so overlong forms are refused:
  // C0 AF decodes to 0x2F, which is below 0x80, and gives 0.
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

void Say(const std::string& text) { WriteAll(2, text); }
void SayLine(const std::string& text) { WriteAll(2, text + "\n"); }
void Print(const std::string& text) { WriteAll(1, text); }

std::string Shown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t len = Utf8Length(text, i, cp);
    bool control = len == 0 || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
    if (control) {
      char buf[8];
      // One byte is escaped at a time, even when a valid two-byte control was found: C2 9B
      // (U+009B) gives \xC2, and then 9B, no valid start by itself, gives \x9B.
      snprintf(buf, sizeof buf, "\\x%02X", unsigned(uint8_t(text[i])));
      out += buf;
      i += 1;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

std::string HexUpper(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         ToUpperAscii(text.substr(0, prefix.size())) == ToUpperAscii(prefix);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return ToUpperAscii(a) == ToUpperAscii(b);
}

std::string TrimRight(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                     text[end - 1] == '\n'))
    --end;
  return text.substr(0, end);
}

std::string DateText(uint32_t unixTime) {
  time_t t = time_t(unixTime);
  struct tm tm;
  // UTC, so a time gives the same date in every time zone; 0 gives 1970/01/01.
  gmtime_r(&t, &tm);
  char buf[32];
  snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool ParseSwitch(const std::string& value, bool& out) {
  std::string v = ToUpperAscii(value);
  if (v.empty() || v == "ON" || v == "YES" || v == "TRUE" || v == "1") {
    out = true;
    return true;
  }
  if (v == "OFF" || v == "NO" || v == "FALSE" || v == "0") {
    out = false;
    return true;
  }
  // Here out still holds what the caller put in it.
  return false;
}
