/*
 * Reads command files as raw bytes, decodes them with a TTextEncoding and splits them into lines,
 * and writes answers back as CR LF lines, encoded and put in place in one step. Answer names and
 * dated folders are built from the command file's base name and a local time. The stem is trimmed
 * by whole UTF-8 characters until the answer's temporary name fits the file system. The answer
 * texts and a case-insensitive '*'/'?' match complete the path from a listed file to its written
 * answer; ListFiles uses that match.
 */
#include "jobs/command_file.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "log/messages.h"
#include "platform/app_folder.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

namespace meridox::jobs {

namespace fs = std::filesystem;

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    // Stops at the first CR or LF, so the stored line never holds a break byte.
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
      ++end;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
    // CR then LF is consumed as one break, so "a\r\nb" gives two lines with no empty one between.
    // When the text ends right after a break the loop exits, so "a\n" gives only "a", while
    // "a\n\nb" gives "a", "" and "b".
    if (pos < text.size() && text[pos] == '\r')
      ++pos;
    if (pos < text.size() && text[pos] == '\n')
      ++pos;
  }
  return lines;
}

bool IsBlankLine(std::string_view line) {
  for (const char c : line)
    if (static_cast<unsigned char>(c) > ' ')
      return false;
  return true;
}

std::string ReadFileBytes(const std::string& file_name) {
  std::ifstream in(platform::PathFromUtf8(file_name), std::ios::binary);
  if (!in) {
    // The OS error is fetched right after the failed open, before any other call can replace it.
    const std::string reason = platform::OsErrorText(platform::LastOsError());
    throw std::runtime_error("Cannot open file \"" + file_name + "\". " + reason);
  }
  // The extra parentheses stop the declaration from being parsed as a function. Binary mode keeps
  // every byte, so line breaks reach the decoder untranslated.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit is an error here, because reaching the end of the file is how the read normally
  // stops.
  if (in.bad())
    throw std::runtime_error("Cannot read file \"" + file_name + "\".");
  return bytes;
}

std::vector<std::string> DecodeLines(std::string_view bytes, const TTextEncoding& encoding) {
  return SplitLines(encoding.Decode(bytes));
}

std::vector<std::string> LoadFile(const std::string& file_name, const TTextEncoding& encoding) {
  return DecodeLines(ReadFileBytes(file_name), encoding);
}

void SaveFile(const std::string& file_name, std::string_view text, const TTextEncoding& encoding) {
  std::string utf8;
  // The text goes through SplitLines first, so any mix of CR, LF and CR LF is rewritten as CR LF.
  // The last line also gets one, and an empty text adds no lines at all.
  for (const std::string& line : SplitLines(text)) {
    utf8 += line;
    utf8 += "\r\n";
  }
  const std::string bytes = encoding.Encode(utf8);
  const fs::path path = platform::PathFromUtf8(file_name);
  // The answer folder may have been removed while the program ran; the answer must not
  // be lost for that.
  if (path.has_parent_path()) {
    // Errors are ignored here: if the folder still cannot be made, the write below fails and
    // reports the reason.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
  }
  if (const std::error_code error = platform::WriteFileAtomically(path, bytes))
    throw std::runtime_error("Cannot write file \"" + file_name + "\". " +
                             platform::OsErrorText(error));
}

std::string_view BaseName(std::string_view path) {
  std::size_t start = path.size();
  // Scans back to the last delimiter. A path ending in a delimiter gives an empty name, and one
  // without any delimiter is returned whole.
  while (start > 0 && !platform::IsPathDelimiter(path[start - 1]))
    --start;
  return path.substr(start);
}

namespace {

// Drops the last UTF-8 character (with its continuation bytes).
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0u) == 0x80u)
    text.pop_back();
  if (!text.empty())
    text.pop_back();
}

}  // namespace

std::string ExtensionOf(std::string_view command_file) {
  const std::string_view name = BaseName(command_file);
  // Searching only the base name keeps a dot in a folder from being taken. "a.tar.gz" gives "gz",
  // and "name." gives an empty extension.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string AnswerFileName(std::string_view command_file, const platform::LocalTime& at,
                           std::string_view tag) {
  std::string_view name = BaseName(command_file);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  char stamp[16];
  // The % 100 keeps each field to two digits so the stamp fits its buffer; 14:30:05 gives
  // "_143005.Ans".
  std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d.Ans", at.hour % 100, at.minute % 100,
                at.second % 100);
  std::string stem(name);
  const std::string tail = std::string(tag) + stamp;
  // The temporary suffix is counted because the answer is first written under that longer name.
  // Each turn drops one whole character, and an empty stem ends the loop even when the tag and
  // stamp alone are too long.
  while (!stem.empty() && platform::FileNameLength(stem + tail + std::string(kAnswerTempSuffix)) >
                              platform::kMaxFileNameLength)
    DropLastCharacter(stem);
  return stem + tail;
}

std::string AnswerFolderOf(std::string_view answer_dir, const platform::LocalTime& day) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d%02d%02d", day.year % 100, day.month % 100, day.day % 100);
  // Each part is two digits, the year taken modulo 100. answer_dir is joined without a delimiter
  // of its own, so it is expected to end in one.
  return std::string(answer_dir) + date + platform::kPathDelimiter;
}

std::string SuccessAnswer() {
  return std::string(msg::sOK);
}

std::string FailureAnswer(const std::vector<std::string>& file_lines, std::string_view message) {
  std::string text = "File Text:\r\n";
  for (const std::string& line : file_lines) {
    text += line;
    text += "\r\n";
  }
  // After the last file line's CR LF, these breaks give the two empty lines. The message follows
  // "Error:" directly, with no space.
  text += "\r\n\r\nError:";
  text += message;
  return text;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with one back-track point for the last '*'.
  std::size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  // Compares byte by byte after std::tolower on the unsigned value, so '?' also stands for a
  // single byte, not a whole UTF-8 character.
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers the star and the name position it began at; the star first matches nothing.
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch, the star takes one more name byte and the mask resumes after it. For
      // "ab.txt" against "*.txt", mark moves from 0 to 2, where ".txt" matches.
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "abc" matches "abc*".
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

void ListFiles(std::string_view folder, std::string_view mask, std::vector<std::string>& list) {
  // Cleared first, so a folder that cannot be opened leaves the list empty rather than holding
  // earlier results.
  list.clear();
  const std::string prefix = platform::WithTrailingDelimiter(folder);
  std::error_code error;
  fs::directory_iterator it(platform::PathFromUtf8(folder), error);
  if (error)
    return;
  // Increment reports through error instead of throwing, and an error midway keeps the entries
  // already found.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error)
      break;
    const std::string name = platform::Utf8FromPath(it->path().filename());
    if (MatchesMask(name, mask))
      list.push_back(prefix + name);
  }
}

}  // namespace meridox::jobs
