// Section "Api" of Config.ini: read when the API starts, and the token written back.
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/ini_config.h"
#include "config/ini_file.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

namespace meridox {

namespace {

constexpr std::string_view kApi = "Api";

// Decimal only: the whole text must be an int32, so "0x10", "+5", " 5" and "99999999999" are all
// rejected, as is a missing key.
std::optional<std::int32_t> Number(const std::optional<std::string>& text) {
  if (!text.has_value())
    return std::nullopt;
  std::int32_t value = 0;
  const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size())
    return std::nullopt;
  return value;
}

}  // namespace

TApiSettings TIniConfig::ReadApi() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ignored;
  const config::IniFile file = config::IniFile::Load(platform::PathFromUtf8(file_name_), ignored);
  TApiSettings api;
  // Any nonzero number enables; a malformed value keeps the default true.
  if (const auto enabled = Number(file.Get(kApi, "Enabled")))
    api.Enabled = *enabled != 0;
  if (const auto bind = file.Get(kApi, "Bind"); bind.has_value() && !bind->empty())
    api.Bind = *bind;
  // A port that is outside 0..65535 or is not a number keeps the default 8787.
  if (const auto port = Number(file.Get(kApi, "Port")); port && *port >= 0 && *port <= 65535)
    api.Port = *port;
  // A missing key and an empty value both give an empty string.
  api.Token = file.Get(kApi, "Token").value_or("");
  api.AllowOrigins = file.Get(kApi, "AllowOrigins").value_or("");
  return api;
}

void TIniConfig::WriteApiToken(const std::string& token) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::filesystem::path path = platform::PathFromUtf8(file_name_);
  std::error_code error;
  // Re-read just before writing so the rest of the file is kept; a read failure throws before
  // anything is saved.
  config::IniFile file = config::IniFile::Load(path, error);
  if (error)
    throw std::runtime_error("Unable to read " + file_name_ + ": " + platform::OsErrorText(error));
  file.Set(kApi, "Token", token);
  error = file.Save(path);
  if (error)
    throw std::runtime_error("Unable to write to " + file_name_ + ": " +
                             platform::OsErrorText(error));
}

}  // namespace meridox
