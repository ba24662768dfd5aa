/*
 * Turns the settings panel's plain values into checked settings and copies them into the
 * configuration. CheckSettings walks the form in a fixed order and returns at the first failure,
 * carrying the message and the control to focus. The serial branch takes its host from the port
 * box's text and its baud from the selected list item. The Ethernet branch takes the typed address
 * and port. Only a passing check carries settings, which StoreSettings copies value by value. The
 * two parsers fall back to 0 and 9600 respectively on bad text.
 */
#include "app/shell/settings_model.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "app/shell/ip_mask.h"
#include "app/shell/ui_texts.h"
#include "platform/utf8_path.h"

namespace meridox::app {

// Lengths must match first, then each byte is folded with std::tolower after a cast to unsigned
// char, which keeps bytes above 127 from reaching it as negative values.
bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The "Default" item (0), no selection (-1) and any index past the list all take the default
// branch.
jobs::TTextEncodingKind EncodingForItem(int itemIndex) {
  switch (itemIndex) {
    case 1:
      return jobs::TTextEncodingKind::teASCII;
    case 2:
      return jobs::TTextEncodingKind::te437;
    case 3:
      return jobs::TTextEncodingKind::te737;
    case 4:
      return jobs::TTextEncodingKind::te1253;
    case 5:
      return jobs::TTextEncodingKind::teUTF8;
    default:
      return jobs::TTextEncodingKind::teDefault;
  }
}

// strtod skips leading spaces, accepts a fraction or exponent and stops at trailing junk, so
// "8080abc" gives 8080, "1e3" gives 1000, and "inf" or "abc" give 0.
std::int32_t PortFromNumberText(std::string_view text) {
  const std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value))
    return 0;
  // Values at or beyond the 32-bit bounds are clamped before the cast, so "1e12" gives 2147483647
  // and "-5.7" truncates toward zero to -5.
  const double cut = std::trunc(value);
  if (cut >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (cut <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(cut);
}

// The parse is strict: an optional sign, then digits only. Spaces, a lone sign or overflow all
// give 9600, while "+19200" gives 19200 and "-0" gives 0.
std::int32_t BaudFromText(std::string_view text) {
  if (text.empty())
    return 9600;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+')
    i = 1;
  if (i == text.size())
    return 9600;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return 9600;
    value = value * 10 + (text[i] - '0');
    // The limit is one above INT32_MAX so that "-2147483648" survives the loop. The range check
    // after the sign then refuses "2147483648".
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1})
      return 9600;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min())
    return 9600;
  return static_cast<std::int32_t>(value);
}

namespace {

TApplyCheck Fail(std::string_view message, TSettingsControl focus) {
  TApplyCheck check;
  check.message = std::string(message);
  check.focus = focus;
  return check;
}

// An index of -1 (no selection) or past the list gives empty text, which the callers treat as
// nothing chosen.
std::string ItemText(int index, const auto& items) {
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return {};
  return std::string(items[static_cast<size_t>(index)]);
}

}  // namespace

TApplyCheck CheckSettings(const TSettingsForm& form, std::string_view portName) {
  TAppliedSettings out;
  out.connKind = form.connType;
  // Any nonzero connection type is checked as Ethernet.
  if (form.connType != 0) {
    out.host = form.ipAddress;
    if (out.host.empty())
      return Fail(text::kIPEmpty, TSettingsControl::scIPAddress);
    if (!IpMaskMatches(out.host))
      return Fail(text::kIPInvalid, TSettingsControl::scIPAddress);
    // Only emptiness is refused here: the value is not range-checked, so "abc" stores port 0.
    if (form.portText.empty())
      return Fail(text::kPortEmpty, TSettingsControl::scPort);
    out.port = PortFromNumberText(form.portText);
  } else {
    // The serial host is the port box's text; portNameIndex is not consulted, so a typed name
    // missing from the list passes.
    out.host = std::string(portName);
    if (out.host.empty())
      return Fail(text::kPortNameEmpty, TSettingsControl::scPortNames);
    const std::string baud = ItemText(form.baudRateIndex, kBaudRateItems);
    if (baud.empty())
      return Fail(text::kBaudRateEmpty, TSettingsControl::scBaudRate);
    out.port = BaudFromText(baud);
  }
  // The encodings are only checked for emptiness, so any typed name is taken as it stands.
  if (form.inEncoding.empty())
    return Fail(text::kInEncodingEmpty, TSettingsControl::scInEncoding);
  out.inEncodingName = form.inEncoding;
  if (form.outEncoding.empty())
    return Fail(text::kOutEncodingEmpty, TSettingsControl::scOutEncoding);
  out.outEncodingName = form.outEncoding;
  out.sourceDataPath = form.path;
  if (out.sourceDataPath.empty())
    return Fail(text::kPathEmpty, TSettingsControl::scPath);
  // An existing folder passes, because create_directories then creates nothing and sets no error.
  // This is the check's only write, and it happens before the decimal check, so a refused decimal
  // symbol still leaves the folder created.
  std::error_code error;
  const std::filesystem::path folder = platform::PathFromUtf8(out.sourceDataPath);
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error))
    return Fail(text::kPathCannotCreate, TSettingsControl::scPath);
  const std::string decimal = ItemText(form.decimalIndex, kDecimalItems);
  if (decimal.empty())
    return Fail(text::kDecimalEmpty, TSettingsControl::scDecimalSymbol);
  // The stored decimal type is the list index itself: 0 for Comma, 1 for Dot.
  out.decimalType = form.decimalIndex;
  out.clearFiles = form.clearFiles;
  out.bootWithWindow = form.startWithWindows;
  TApplyCheck check;
  check.ok = true;
  check.settings = std::move(out);
  return check;
}

void StoreSettings(const TAppliedSettings& settings, TIniConfig& config) {
  config.SetConnKind(settings.connKind);
  config.SetHost(settings.host);
  config.SetPort(settings.port);
  config.SetInEncodingName(settings.inEncodingName);
  config.SetOutEncodingName(settings.outEncodingName);
  config.SetSourceDataPath(settings.sourceDataPath);
  config.SetDecimalType(settings.decimalType);
  config.SetClearFiles(settings.clearFiles);
  config.SetBootWithWindow(settings.bootWithWindow);
}

}  // namespace meridox::app
