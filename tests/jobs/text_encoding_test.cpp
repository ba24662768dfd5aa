// The encodings of command and answer files, against the system's own converters.
#include "jobs/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/utf8.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
// The macro is defined only when the iconv header exists; SystemDecode then converts through
// iconv, and otherwise through the platform's own code-page converter.
#define MERIDOX_HAVE_ICONV 1
#endif

#include "platform/ansi_text.h"

namespace meridox::jobs {
namespace {

// One code page under test: name is the settings name given to FromName, code_page feeds the
// platform converter and iconv_name feeds iconv_open.
struct CodePageCase {
  const char* name;
  unsigned code_page;
  const char* iconv_name;
};

// What the system's converter makes of one byte; nullopt when it has no character for it.
std::optional<std::string> SystemDecode(const CodePageCase& c, unsigned char byte) {
  const std::string in(1, static_cast<char>(byte));
#ifdef MERIDOX_HAVE_ICONV
  // iconv_open takes the target first and the source second. It returns (iconv_t)-1 when the
  // charset is unknown; every byte is then skipped, compared stays 0, and the final count check
  // fails.
  iconv_t cd = iconv_open("UTF-8", c.iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  // One decoded character needs at most four UTF-8 bytes, so 16 bytes cannot run out.
  char out[16];
  // iconv wants a non-const char** and advances it. The string itself is never written through
  // this pointer.
  char* in_ptr = const_cast<char*>(in.data());
  size_t in_left = 1;
  char* out_ptr = out;
  size_t out_left = sizeof out;
  // On success iconv advances both pointers and lowers both counts. It returns (size_t)-1 when the
  // byte is invalid in the source charset or the output has no room.
  const size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  // The descriptor is closed before the result is checked, so the failure return does not leak it.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1))
    return std::nullopt;
  // out_ptr has moved past the bytes written, so the difference is the UTF-8 length; for example,
  // 2 for a Greek letter.
  return std::string(out, static_cast<size_t>(out_ptr - out));
#else
  return platform::Utf8FromCodePage(in, c.code_page);
#endif
}

class CodePageTable : public ::testing::TestWithParam<CodePageCase> {};

// Decodes each of the 256 single bytes and compares the result with the system's converter.
TEST_P(CodePageTable, EveryByteDecodesAsTheSystemDoes) {
  const CodePageCase& c = GetParam();
  const auto encoding = TTextEncoding::FromName(c.name);
  ASSERT_TRUE(encoding.has_value());
  // Counts the bytes really compared, so the filters below cannot quietly skip most of the table.
  int compared = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string ours = encoding->Decode(std::string(1, static_cast<char>(byte)));
    const auto theirs = SystemDecode(c, byte);
    // "\xEF\xBF\xBD" is U+FFFD, the replacement character. Bytes the system cannot map, or maps to
    // U+FFFD, are not compared.
    if (!theirs.has_value() || *theirs == "\xEF\xBF\xBD")
      continue;
    // Windows gives private-use or C1 characters for the bytes 1253 leaves undefined.
    std::size_t pos = 0;
    // NextCodePoint reads the first code point of the system's UTF-8 and advances pos past it.
    const char32_t cp = codec::NextCodePoint(*theirs, pos);
    // Two kinds of bytes are skipped. The first is a high byte that the system maps to a C1
    // control (U+0080 to U+009F) while ours gives U+FFFD. The second is any byte the system maps
    // into the private-use range U+E000 to U+F8FF.
    if ((cp >= 0x80 && cp < 0xA0 && b >= 0x80 && ours == "\xEF\xBF\xBD") ||
        (cp >= 0xE000 && cp < 0xF900))
      continue;
    EXPECT_EQ(ours, *theirs) << c.name << " byte " << b;
    ++compared;
  }
  // At most 26 of the 256 bytes may be skipped.
  EXPECT_GE(compared, 230);
}

// Decoding a byte and encoding the text again must give back the same byte.
TEST_P(CodePageTable, EveryDefinedByteSurvivesTheRoundTrip) {
  const auto encoding = TTextEncoding::FromName(GetParam().name);
  ASSERT_TRUE(encoding.has_value());
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string text = encoding->Decode(byte);
    // Undefined bytes decode to U+FFFD, which cannot encode back to the byte it came from, so they
    // are left out.
    if (text == "\xEF\xBF\xBD")
      continue;
    EXPECT_EQ(encoding->Encode(text), byte) << "byte " << b;
  }
}

// The name generator gives test names such as "cp437".
INSTANTIATE_TEST_SUITE_P(Tables, CodePageTable,
                         ::testing::Values(CodePageCase{"437", 437, "CP437"},
                                           CodePageCase{"737", 737, "CP737"},
                                           CodePageCase{"1253", 1253, "CP1253"}),
                         [](const auto& p) { return std::string("cp") + p.param.name; });

// One conversion from UTF-8 text to the bytes of a file in the given encoding.
struct EncodeCase {
  const char* encoding;
  const char* utf8;
  const char* bytes;
};

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

// Each character with no byte in the target encoding becomes a single '?'. In the first ASCII
// case, five two-byte Greek letters become five '?'.
TEST_P(EncodeTable, EncodesWithTheDefaultCharForTheRest) {
  const auto encoding = TTextEncoding::FromName(GetParam().encoding);
  ASSERT_TRUE(encoding.has_value());
  EXPECT_EQ(encoding->Encode(GetParam().utf8), GetParam().bytes);
}

// In "caf\xC3\xA9 \xE2\x82\xAC", both é and the three-byte euro sign become one '?' each, giving
// "caf? ?". In the last UTF-8 case the stray \xFF is replaced by the three bytes of U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTable,
    ::testing::Values(EncodeCase{"ASCII", "SL/1/\xCE\x91\xCE\xA1\xCE\xA4\xCE\x9F\xCE\xA3/2",
                                 "SL/1/\x3F\x3F\x3F\x3F\x3F/2"},
                      EncodeCase{"ASCII", "caf\xC3\xA9 \xE2\x82\xAC", "caf? ?"},
                      // Greek capital alpha, small omega with tonos, euro sign.
                      EncodeCase{"737", "\xCE\x91\xCF\x8E\xE2\x82\xAC", "\x80\xE9?"},
                      EncodeCase{"1253", "\xCE\x91\xCF\x8E\xE2\x82\xAC", "\xC1\xFE\x80"},
                      EncodeCase{"437", "\xC3\xA9\xCE\xB1\xCE\x91", "\x82\xE0?"},
                      // A character outside the Basic Multilingual Plane counts as one character.
                      EncodeCase{"1253", "a\xF0\x9F\x98\x80z", "a?z"},
                      // UTF-8 files hold the text as it is, without a byte-order mark.
                      EncodeCase{"UTF-8", "\xCE\x93\xCE\x91\xCE\x9B\xCE\x91 \xE2\x82\xAC",
                                 "\xCE\x93\xCE\x91\xCE\x9B\xCE\x91 \xE2\x82\xAC"},
                      EncodeCase{"UTF-8", "a\xFFz", "a\xEF\xBF\xBDz"}));

// FromName accepts exactly the names used in the settings, and Name() returns each one unchanged.
TEST(TextEncoding, NamesAreTheSettingsNames) {
  for (const char* name : {"Default", "ASCII", "437", "737", "1253", "UTF-8"}) {
    const auto encoding = TTextEncoding::FromName(name);
    ASSERT_TRUE(encoding.has_value()) << name;
    EXPECT_EQ(encoding->Name(), name);
  }
  // Letter case is ignored ("ascii", "utf-8"), but the spelling is not: "UTF8", the empty name and
  // code pages outside the list are refused.
  EXPECT_TRUE(TTextEncoding::FromName("ascii").has_value());
  EXPECT_EQ(TTextEncoding::FromName("utf-8"), TTextEncoding(TTextEncodingKind::teUTF8));
  EXPECT_FALSE(TTextEncoding::FromName("UTF8").has_value());
  EXPECT_FALSE(TTextEncoding::FromName("UTF-16").has_value());
  EXPECT_FALSE(TTextEncoding::FromName("").has_value());
  EXPECT_FALSE(TTextEncoding::FromName("1252").has_value());
}

// bytes is the content of a file and text is the UTF-8 the program should see.
struct Utf8DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class Utf8Decode : public ::testing::TestWithParam<Utf8DecodeCase> {};

TEST_P(Utf8Decode, SkipsOneLeadingMarkAndReplacesMalformedBytes) {
  EXPECT_EQ(TTextEncoding(TTextEncodingKind::teUTF8).Decode(GetParam().bytes), GetParam().text);
}

// Only a mark at offset 0 is stripped, once. A lone \xC1, which can never start a sequence, and a
// \xCE cut off at the end each become one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(Utf8DecodeCase{"plain", "SL/\xCE\x93\xCE\x91\xCE\x9B\xCE\x91",
                                     "SL/\xCE\x93\xCE\x91\xCE\x9B\xCE\x91"},
                      Utf8DecodeCase{"mark", "\xEF\xBB\xBFSL/\xCE\x93", "SL/\xCE\x93"},
                      // Only the first mark is the file's; a second is text (U+FEFF).
                      Utf8DecodeCase{"two_marks",
                                     "\xEF\xBB\xBF\xEF\xBB\xBF"
                                     "a",
                                     "\xEF\xBB\xBF"
                                     "a"},
                      Utf8DecodeCase{"mark_only", "\xEF\xBB\xBF", ""},
                      Utf8DecodeCase{"mark_not_at_start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
                      Utf8DecodeCase{"malformed", "a\xC1z\xCE", "a\xEF\xBF\xBDz\xEF\xBF\xBD"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct LooksCase {
  const char* name;
  std::string bytes;
  bool looks;
};

// These cases show that LooksLikeUtf8 needs at least one valid multi-byte sequence and no broken
// one: ASCII-only and empty input give false, and so do truncated and overlong sequences.
class LooksLikeUtf8Table : public ::testing::TestWithParam<LooksCase> {};

TEST_P(LooksLikeUtf8Table, NeedsValidMultiByteSequences) {
  EXPECT_EQ(LooksLikeUtf8(GetParam().bytes), GetParam().looks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeUtf8Table,
    ::testing::Values(
        // ΓΑΛΑ in UTF-8: what a code page would print as other letters.
        LooksCase{"greek_utf8", "SL/\xCE\x93\xCE\x91\xCE\x9B\xCE\x91//1/1,00/1", true},
        LooksCase{"mark_only", "\xEF\xBB\xBFSL/1", true},
        LooksCase{"replacement_char_itself", "a\xEF\xBF\xBD", true},
        LooksCase{"ascii_only", "SL/COLA//2/1,20/1", false}, LooksCase{"empty", "", false},
        // ΓΑΛΑ in 1253 and in 737: single bytes, not UTF-8.
        LooksCase{"greek_1253", "SL/\xC3\xC1\xCB\xC1", false},
        LooksCase{"greek_737", "SL/\x82\x80\x8A\x80", false},
        LooksCase{"truncated", "a\xCE", false}, LooksCase{"overlong", "\xC0\xAF", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every code-page encoding is single-byte and UTF-8 is not; Default follows the system's ANSI code
// page.
TEST(TextEncoding, SingleByteAreTheCodePagesAndDefaultUnlessTheSystemIsUtf8) {
  for (const auto kind : {TTextEncodingKind::teASCII, TTextEncodingKind::te437,
                          TTextEncodingKind::te737, TTextEncodingKind::te1253})
    EXPECT_TRUE(TTextEncoding(kind).IsSingleByte());
  EXPECT_FALSE(TTextEncoding(TTextEncodingKind::teUTF8).IsSingleByte());
  // 65001 is the Windows code-page number for UTF-8; under any other system code page, Default
  // uses one byte per character.
  EXPECT_EQ(TTextEncoding(TTextEncodingKind::teDefault).IsSingleByte(),
            platform::AnsiCodePage() != 65001);
}

// ASCII has no characters above 0x7F, so each such byte decodes to U+FFFD.
TEST(TextEncoding, AsciiDecodesHighBytesAsReplacement) {
  const TTextEncoding ascii(TTextEncodingKind::teASCII);
  EXPECT_EQ(ascii.Decode("A\xC1z"), "A\xEF\xBF\xBDz");
}

// Default defers to the system: on a UTF-8 system text passes through with malformed bytes
// replaced, and otherwise the platform's ANSI conversions are used.
TEST(TextEncoding, DefaultIsTheSystemCodePage) {
  const TTextEncoding def(TTextEncodingKind::teDefault);
  const std::string greek = "\xCE\x91\xCE\x92 caf\xC3\xA9";
  if (platform::AnsiCodePage() == 65001) {
    EXPECT_EQ(def.Encode(greek), greek);
    // Malformed UTF-8 never reaches the program's text.
    EXPECT_EQ(def.Decode("a\xFF"), "a\xEF\xBF\xBD");
  } else {
    EXPECT_EQ(def.Encode(greek), platform::AnsiFromUtf8(greek));
    EXPECT_EQ(def.Decode("a\xE9"), platform::Utf8FromAnsi("a\xE9"));
  }
}

}  // namespace
}  // namespace meridox::jobs
