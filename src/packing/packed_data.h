// ECR requests as the packer hands them to the sender, and the report selector.
#pragma once

#include <cstdint>
#include <vector>

#include "link/command_ids.h"

namespace meridox::packing {

// One ECR request: the command ID and its payload. Command 0 with no payload is the empty
// request that stands for work the manager does itself (the daily reports).
struct TPackedData {
  std::uint32_t Command = 0;
  std::vector<std::uint8_t> Data;

  bool operator==(const TPackedData&) const = default;
};

// In sending order.
using TPackedDatas = std::vector<TPackedData>;

// The packer names its requests by the link's command IDs.
using link::kCmdClerk;
using link::kCmdCloseTable;
using link::kCmdCloseTempTable;
using link::kCmdConnect;
using link::kCmdDisConnect;
using link::kCmdFreeText;
using link::kCmdGeneral;
using link::kCmdInvoice;
using link::kCmdPrintReport;
using link::kCmdSale;
using link::kCmdTable;
using link::kCmdTableTransfer;
using link::kCmdTailMsg;

// Which report the manager's report operation prints (one byte; order is fixed).
enum class TUploadReportMode : std::uint8_t {
  umZDailyReport,
  umXDailyReport,
  umDayCJReport,
  umZPLUReport,
  umXPLUReport,
  umDepReport,
  umGroupReport,
  umPLUCJReport,
  umClerkReport,
  umClerkCJReport,
};

}  // namespace meridox::packing
