/*
 * Keeps the program's settings in memory and moves them to and from Config.ini. ReadConfig fills
 * the fields from sections System and Bridge, the generated getters and setters work only on those
 * fields, and WriteConfig and WriteApiToken merge values into a fresh read of the file. ReadApi
 * and GetPassWord read the file anew on every call instead of caching. A process-wide mutex guards
 * the home-folder override and the single instance that GetConfig creates lazily, so SetAppPath
 * must run before that first GetConfig to affect which file it binds to.
 */
#include "config/ini_config.h"

#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>

#include "config/ini_file.h"
#include "platform/app_folder.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

namespace meridox {

namespace {

constexpr std::string_view kSystem = "System";
constexpr std::string_view kClerk = "Clerk";
constexpr std::string_view kBridge = "Bridge";
constexpr std::string_view kApi = "Api";

// Guards HomeOverride, the cached executable folder and Instance; function-local statics, so they
// exist whenever they are first used.
std::mutex& UnitMutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty means no override; otherwise it already ends with a path delimiter, as SetAppPath stores
// it.
std::string& HomeOverride() {
  static std::string home;
  return home;
}

std::unique_ptr<TIniConfig>& Instance() {
  static std::unique_ptr<TIniConfig> instance;
  return instance;
}

// Integers as the settings file holds them: decimal, or hexadecimal after "0x"/"0X"
// (at least three characters) or "$"; the whole value must be a number in 32 bits
// (hexadecimal up to FFFFFFFF, read as its two's complement).
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  // Examples: "42" gives 42, "-0x1" and "0xFFFFFFFF" both give -1, "$ff" gives 255, "0x" is read
  // as decimal and fails at the 'x', and "2147483648" or "--5" give nothing.
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() >= 3 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (!digits.empty() && digits.front() == '$') {
    base = 16;
    digits.remove_prefix(1);
  }
  // Rejects a second sign, as in "-+5" or "0x-5", and a number with no digits, such as "-" or "$".
  if (digits.empty() || digits.front() == '-' || digits.front() == '+')
    return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  // Hexadecimal keeps its 32 bits as written, so values above 0x7FFFFFFF become negative; a minus
  // then negates modulo 2^32, so "-0x80000000" stays at the int32 minimum.
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull)
      return std::nullopt;
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
  }
  // Decimal allows one more on the negative side: "-2147483648" fits, "2147483648" does not.
  if (negative) {
    if (magnitude > 0x80000000ull)
      return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > 0x7FFFFFFFull)
    return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

// A missing key and a malformed value both give the fallback, so callers cannot tell them apart.
std::int32_t ReadInteger(const config::IniFile& file, std::string_view section,
                         std::string_view key, std::int32_t fallback) {
  const auto text = file.Get(section, key);
  if (!text)
    return fallback;
  return ParseInteger(*text).value_or(fallback);
}

// Any nonzero integer reads as true, such as "2" or "-1"; a word such as "yes" is malformed and
// gives the fallback.
bool ReadBool(const config::IniFile& file, std::string_view key, bool fallback,
              std::string_view section = kSystem) {
  return ReadInteger(file, section, key, fallback ? 1 : 0) != 0;
}

// Only a missing key gives the fallback; a key that is present with an empty value yields the
// empty string.
std::string ReadString(const config::IniFile& file, std::string_view key, std::string_view fallback,
                       std::string_view section = kSystem) {
  return file.Get(section, key).value_or(std::string(fallback));
}

// The load error is dropped, so a missing or unreadable file reads as all defaults.
config::IniFile LoadQuietly(const std::string& file_name) {
  std::error_code ignored;
  return config::IniFile::Load(platform::PathFromUtf8(file_name), ignored);
}

// Re-reads the file so that whatever else is in it now (edited by hand or by other tools
// since the start) is kept, lets `change` set its keys, and writes it back; throws
// std::runtime_error with the system's text on failure.
template <typename Change>
void UpdateFile(const std::string& file_name, Change change) {
  const std::filesystem::path path = platform::PathFromUtf8(file_name);
  std::error_code error;
  // A read failure throws before change runs, so nothing is written over a file that could not be
  // read.
  config::IniFile file = config::IniFile::Load(path, error);
  if (error)
    throw std::runtime_error("Unable to read " + file_name + ": " + platform::OsErrorText(error));
  change(file);
  error = file.Save(path);
  if (error)
    throw std::runtime_error("Unable to write to " + file_name + ": " +
                             platform::OsErrorText(error));
}

}  // namespace

std::string AppPath() {
  // The override wins whenever it is set; otherwise the executable folder is looked up once and
  // cached for the process.
  const std::lock_guard<std::mutex> lock(UnitMutex());
  if (!HomeOverride().empty())
    return HomeOverride();
  static const std::string executable_folder = platform::ExecutableFolder();
  return executable_folder;
}

void SetAppPath(std::string_view folder) {
  const std::lock_guard<std::mutex> lock(UnitMutex());
  // Only spaces are trimmed: " C:\Shop " becomes C:\Shop with a delimiter appended, and "   "
  // clears the override.
  std::string_view trimmed = folder;
  while (!trimmed.empty() && trimmed.front() == ' ')
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ')
    trimmed.remove_suffix(1);
  HomeOverride() = trimmed.empty() ? std::string() : platform::WithTrailingDelimiter(trimmed);
}

// Uses AppPath() as it is at construction; a later SetAppPath does not move this instance to
// another file.
TIniConfig::TIniConfig() : TIniConfig(AppPath() + "Config.ini") {}

TIniConfig::TIniConfig(std::string file_name) : file_name_(std::move(file_name)) {}

void TIniConfig::ReadConfig() {
  // Computed before taking mutex_, so UnitMutex (locked inside AppPath) is never held together
  // with mutex_.
  const std::string answer_default = AppPath() + "Answer";
  const std::lock_guard<std::mutex> lock(mutex_);
  const config::IniFile file = LoadQuietly(file_name_);
  // Each key falls back on its own, so a partly broken file keeps its good values; VoidOnError is
  // the only key taken from Bridge.
  FConnKind = ReadInteger(file, kSystem, "ConnKind", 0);
  FHost = ReadString(file, "Host", "COM1");
  FPort = ReadInteger(file, kSystem, "Port", 9600);
  FInEncodingName = ReadString(file, "InEncodingName", "Default");
  FOutEncodingName = ReadString(file, "OutEncodingName", "Default");
  FSourceDataPath = ReadString(file, "SourceDataPath", "");
  FAnswerPath = ReadString(file, "AnswerPath", answer_default);
  FClearFiles = ReadBool(file, "ClearFiles", false);
  FBootWithWindow = ReadBool(file, "BootWithWindow", false);
  FLastClerkID = ReadInteger(file, kSystem, "LastClerkID", 1);
  FLastClerkPassWord = ReadInteger(file, kSystem, "LastClerkPassWord", 0);
  FDecimalType = ReadInteger(file, kSystem, "DecimalType", 0);
  FVoidOnError = ReadBool(file, "VoidOnError", false, kBridge);
}

void TIniConfig::WriteConfig() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Numbers go out in decimal and flags as 1 or 0, forms that ParseInteger reads back unchanged.
  const auto number = [](std::int32_t value) { return std::to_string(value); };
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  // Bridge and VoidOnError are not written, so what integrators set there survives; a throw leaves
  // the in-memory values untouched.
  UpdateFile(file_name_, [&](config::IniFile& file) {
    file.Set(kSystem, "ConnKind", number(FConnKind));
    file.Set(kSystem, "Host", FHost);
    file.Set(kSystem, "Port", number(FPort));
    file.Set(kSystem, "InEncodingName", FInEncodingName);
    file.Set(kSystem, "OutEncodingName", FOutEncodingName);
    file.Set(kSystem, "SourceDataPath", FSourceDataPath);
    file.Set(kSystem, "AnswerPath", FAnswerPath);
    file.Set(kSystem, "ClearFiles", flag(FClearFiles));
    file.Set(kSystem, "BootWithWindow", flag(FBootWithWindow));
    file.Set(kSystem, "LastClerkID", number(FLastClerkID));
    file.Set(kSystem, "LastClerkPassWord", number(FLastClerkPassWord));
    file.Set(kSystem, "DecimalType", number(FDecimalType));
  });
}

TApiSettings TIniConfig::ReadApi() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const config::IniFile file = LoadQuietly(file_name_);
  TApiSettings api;
  // Starts from the TApiSettings member defaults; Enabled and Port accept the same decimal and
  // hexadecimal forms as System.
  api.Enabled = ReadBool(file, "Enabled", api.Enabled, kApi);
  // An empty Bind is treated like a missing one and keeps 127.0.0.1.
  if (const auto bind = file.Get(kApi, "Bind"); bind.has_value() && !bind->empty())
    api.Bind = *bind;
  const std::int32_t port = ReadInteger(file, kApi, "Port", api.Port);
  // An out-of-range port such as 70000 or -1 keeps the default 8787 rather than being clamped.
  if (port >= 0 && port <= 65535)
    api.Port = port;
  api.Token = ReadString(file, "Token", "", kApi);
  api.AllowOrigins = ReadString(file, "AllowOrigins", "", kApi);
  return api;
}

void TIniConfig::WriteApiToken(const std::string& token) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only the token changes; the file is re-read first, so other sections and keys written since
  // the start are kept.
  UpdateFile(file_name_, [&](config::IniFile& file) { file.Set(kApi, "Token", token); });
}

std::int32_t TIniConfig::GetPassWord(std::int32_t clerk_id) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const config::IniFile file = LoadQuietly(file_name_);
  // Read from the file on every call, so hand edits take effect at once; clerk 7 is looked up
  // under ClerkID7, and a negative id under a key such as ClerkID-7.
  return ReadInteger(file, kClerk, "ClerkID" + std::to_string(clerk_id), 0);
}

// Expands to a locked getter that returns a copy and a locked setter that moves the value in;
// neither touches the file.
#define MERIDOX_CONFIG_PROPERTY(Type, Name)         \
  Type TIniConfig::Name() const {                   \
    const std::lock_guard<std::mutex> lock(mutex_); \
    return F##Name;                                 \
  }                                                 \
  void TIniConfig::Set##Name(Type value) {          \
    const std::lock_guard<std::mutex> lock(mutex_); \
    F##Name = std::move(value);                     \
  }

MERIDOX_CONFIG_PROPERTY(std::int32_t, ConnKind)
MERIDOX_CONFIG_PROPERTY(std::string, Host)
MERIDOX_CONFIG_PROPERTY(std::int32_t, Port)
MERIDOX_CONFIG_PROPERTY(std::string, InEncodingName)
MERIDOX_CONFIG_PROPERTY(std::string, OutEncodingName)
MERIDOX_CONFIG_PROPERTY(std::string, SourceDataPath)
MERIDOX_CONFIG_PROPERTY(std::string, AnswerPath)
MERIDOX_CONFIG_PROPERTY(bool, ClearFiles)
MERIDOX_CONFIG_PROPERTY(bool, BootWithWindow)
MERIDOX_CONFIG_PROPERTY(std::int32_t, LastClerkID)
MERIDOX_CONFIG_PROPERTY(std::int32_t, LastClerkPassWord)
MERIDOX_CONFIG_PROPERTY(std::int32_t, DecimalType)
MERIDOX_CONFIG_PROPERTY(bool, VoidOnError)

#undef MERIDOX_CONFIG_PROPERTY

TIniConfig& GetConfig() {
  const std::lock_guard<std::mutex> lock(UnitMutex());
  std::unique_ptr<TIniConfig>& instance = Instance();
  // Created once; later SetAppPath calls do not rebind it until FreeConfig.
  if (!instance) {
    // Reads HomeOverride directly instead of calling AppPath, which would lock UnitMutex a second
    // time on this thread.
    const std::string home = HomeOverride().empty() ? platform::ExecutableFolder() : HomeOverride();
    instance = std::make_unique<TIniConfig>(home + "Config.ini");
  }
  return *instance;
}

void FreeConfig() {
  const std::lock_guard<std::mutex> lock(UnitMutex());
  // Destroys the instance, so references obtained from earlier GetConfig calls must no longer be
  // used.
  Instance().reset();
}

}  // namespace meridox
