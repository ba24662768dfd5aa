// The codes a failure of the link leaves in ErrCode(), with the texts that go with them.
// The numbers are the link's public surface (callers and logs show them); the texts come
// from the message catalogue.
#pragma once

#include <cstdint>
#include <string_view>

#include "log/messages.h"

namespace meridox::link {

enum TLinkErrorCode : std::int32_t {
  // An exception while closing (recorded, not logged); also an unknown command ID
  // ("Error"), an exception in an exchange, a write or read that failed inside an attempt.
  kLinkError = -1,
  // An exception while opening (a serial port present but not to be opened, ...).
  kLinkOpenError = -2,
  // No network, no serial port, the link aborted, the connection gone during an exchange.
  kLinkLostConnection = 11,
  // The TCP client could not connect.
  kLinkCannotConnect = 12,
  // The ECR refused the request (answer 0x800D); its text without a leading marker.
  kLinkEcrRefusal = 13,
  // A supplied socket refused the write.
  kLinkSendError = 14,
  // The ECR refused the request; its text after the marker byte 0xFE.
  kLinkEcrRefusalMarked = 254,
  // Every attempt went unanswered.
  kLinkRetryComplete = 50004,
  // An attempt failed and another follows ("Retry:1", ...): recorded, never logged.
  kLinkRetryNotice = 50008,
};

struct TLinkErrorInfo {
  std::int32_t Code;
  // The fixed text, or what it is built from; empty where the text is the ECR's own.
  std::string_view Text;
};

// Every code with its text, in one place.
inline constexpr TLinkErrorInfo kLinkErrors[] = {
    {kLinkError, msg::sError},                          // or the exception's text
    {kLinkOpenError, {}},                               // the exception's text
    {kLinkLostConnection, msg::sLostConnection},        // [+ "," + the system's text]
    {kLinkCannotConnect, msg::sCannotConnectHost},      // host, port, "," system's text
    {kLinkEcrRefusal, {}},                              // the ECR's text
    {kLinkSendError, msg::sSendData},                   // + " Error" + system's text
    {kLinkEcrRefusalMarked, {}},                        // the ECR's text
    {kLinkRetryComplete, msg::sSendDataRetryComplete},  //
    {kLinkRetryNotice, msg::sRetry},                    // + ":" + the attempt
};

// The fixed text of a code; empty for those whose text is built or is the ECR's own.
constexpr std::string_view LinkErrorText(std::int32_t code) {
  for (const TLinkErrorInfo& info : kLinkErrors) {
    if (info.Code == code)
      return info.Text;
  }
  return {};
}

}  // namespace meridox::link
