/*
 * Sends one-letter general commands to the ECR: 'e' to query, whose reply gives a status and a
 * count, then 's' to select and 'c' to cancel. The free functions take the link directly, and
 * TLinkEndDailyEcr forwards to them with its own link_.
 */
#include "jobs/end_daily.h"

#include <vector>

#include "jobs/manager.h"
#include "link/command_ids.h"
#include "link/ecr_answers.h"
#include "link/hecr_link.h"

namespace meridox::jobs {

namespace {

// The letters are plain ASCII, which the ECR's Greek code keeps as they are.
std::vector<std::uint8_t> Letter(char letter) {
  return {static_cast<std::uint8_t>(letter)};
}

}  // namespace

bool QueryEndDaily(link::THecrLink& Link, std::int32_t TimeOut, int& Status, int& Count) {
  // Zeroed first, so a failed send leaves both outputs at 0.
  Status = 0;
  Count = 0;
  std::vector<std::uint8_t> buf = Letter('e');
  const std::string ecr_id(kJobsEcrID);
  if (!Link.SendBuffer(link::kCmdGeneral, buf, 0, 1, TimeOut, 3, ecr_id)) {
    // A failed query closes and reopens the link so the next exchange starts on a fresh
    // connection; the caller only sees false.
    Link.Close();
    Link.Open();
    return false;
  }
  const link::TEndDailyAnswer answer =
      link::ReadEndDailyAnswer(link::AnswerData(buf, Link.ArgsRevLen()));
  Status = answer.Status;
  Count = answer.Count;
  return true;
}

bool SelectEndDaily(link::THecrLink& Link) {
  std::vector<std::uint8_t> buf = Letter('s');
  // Unlike the query, this uses the overload without a timeout and leaves the link as it is on
  // failure.
  return Link.SendBuffer(link::kCmdGeneral, buf, 0, 1, std::string(kJobsEcrID));
}

bool CancelEndDaily(link::THecrLink& Link) {
  std::vector<std::uint8_t> buf = Letter('c');
  return Link.SendBuffer(link::kCmdGeneral, buf, 0, 1, std::string(kJobsEcrID));
}

bool TLinkEndDailyEcr::Query(std::chrono::milliseconds time_out, int& status, int& count) {
  // The duration's millisecond count is passed as the int32 timeout QueryEndDaily takes.
  return QueryEndDaily(link_, static_cast<std::int32_t>(time_out.count()), status, count);
}

bool TLinkEndDailyEcr::Select() {
  return SelectEndDaily(link_);
}

bool TLinkEndDailyEcr::Cancel() {
  return CancelEndDaily(link_);
}

}  // namespace meridox::jobs
