/*
 * Turns jobs, times and errors into the API's JSON. IsoLocalTime gets the zone offset without a
 * time zone API: it reads the local calendar fields for an instant, counts them as if they were
 * UTC seconds, and subtracts the real seconds. JobJson uses it for both of a job's times.
 */
#include "api/job_json.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"

namespace meridox::api {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so February and its leap day fall at the end of the year; tracing
  // 1970-01-01 gives y=1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

nlohmann::json TimeOrNull(const std::optional<jobs::TWallTime>& at) {
  return at.has_value() ? nlohmann::json(IsoLocalTime(*at)) : nlohmann::json(nullptr);
}

}  // namespace

std::string IsoLocalTime(jobs::TWallTime at) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so an instant 1 ms before the epoch gives seconds 0 and millis
  // -1; this turns it into second -1 and millis 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::tm local = platform::LocalCalendar(static_cast<std::time_t>(seconds));
  const std::int64_t local_seconds =
      DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) *
          86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Two hours east of UTC, local 14:30:05 read as UTC is 7200 s ahead of the instant, giving 120
  // minutes and "+02:00"; an offset of -330 prints "-05:30".
  const std::int64_t offset_minutes = (local_seconds - seconds) / 60;
  const std::int64_t magnitude = std::llabs(offset_minutes);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, millis, offset_minutes < 0 ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

nlohmann::json JobJson(const jobs::TJob& job) {
  nlohmann::json j;
  j["id"] = job.Id;
  j["source"] = job.Source == jobs::TJobSource::jsApi ? "api" : "folder";
  // An empty file name becomes null rather than an empty string.
  j["file"] = job.File.empty() ? nlohmann::json(nullptr) : nlohmann::json(job.File);
  j["state"] = std::string(jobs::JobStateName(job.State));
  j["lines"] = job.LineCount;
  j["confirmedLines"] = job.ConfirmedLines;
  j["message"] = job.Message;
  j["answer"] = job.Answer;
  j["receivedAt"] = IsoLocalTime(job.ReceivedAt);
  j["finishedAt"] = TimeOrNull(job.FinishedAt);
  return j;
}

std::string ErrorBody(std::string_view code, std::string_view message) {
  nlohmann::json j;
  j["error"]["code"] = code;
  j["error"]["message"] = message;
  return j.dump();
}

}  // namespace meridox::api
