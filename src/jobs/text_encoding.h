// The text encodings of command and answer files. Internal text is UTF-8; the files hold
// the bytes of one of these encodings, chosen in the settings by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meridox::jobs {

enum class TTextEncodingKind {
  teDefault,  // the system's ANSI code page on Windows, UTF-8 on Linux
  teASCII,
  te437,
  te737,
  te1253,
  teUTF8,  // files as many point-of-sale programs write them today
};

class TTextEncoding {
 public:
  explicit constexpr TTextEncoding(TTextEncodingKind kind) : kind_(kind) {}

  // "Default", "ASCII", "437", "737", "1253" or "UTF-8" (case-insensitive for the names
  // with letters); nullopt for any other name.
  static std::optional<TTextEncoding> FromName(std::string_view name);

  TTextEncodingKind Kind() const { return kind_; }
  std::string_view Name() const;

  // File bytes to UTF-8. Bytes the encoding does not define become U+FFFD. With UTF-8 a
  // leading byte-order mark is skipped.
  std::string Decode(std::string_view bytes) const;
  // UTF-8 to file bytes, without a byte-order mark. Characters the encoding cannot hold
  // become its default character '?'.
  std::string Encode(std::string_view utf8) const;
  // One byte per character: the code pages, and "Default" unless the system's code page
  // is UTF-8.
  bool IsSingleByte() const;

  friend bool operator==(const TTextEncoding&, const TTextEncoding&) = default;

 private:
  TTextEncodingKind kind_;
};

inline constexpr char kEncodingDefaultChar = '?';

// True when the bytes are valid UTF-8 and hold at least one multi-byte sequence (a
// byte-order mark counts): text a single-byte code page would turn into other letters.
bool LooksLikeUtf8(std::string_view bytes);

}  // namespace meridox::jobs
