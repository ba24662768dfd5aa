// The decimal IDs by which the bridge, the simulator and the tests name the ECR commands
// they use; the catalogue (ecr_commands.cpp) maps every ID to its wire code.
#pragma once

#include <cstdint>
#include <string_view>

namespace meridox::link {

inline constexpr std::uint32_t kCmdCommTest = 100;
inline constexpr std::uint32_t kCmdConnect = 10000;
inline constexpr std::uint32_t kCmdDisConnect = 10001;
inline constexpr std::uint32_t kCmdClerk = 10002;  // the clerk's login
inline constexpr std::uint32_t kCmdLogout = 10003;
inline constexpr std::uint32_t kCmdSale = 10004;
inline constexpr std::uint32_t kCmdReadReceipt = 10009;
inline constexpr std::uint32_t kCmdFreeText = 10011;
inline constexpr std::uint32_t kCmdGeneral = 10012;
inline constexpr std::uint32_t kCmdTailMsg = 10013;
inline constexpr std::uint32_t kCmdInvoice = 10014;
inline constexpr std::uint32_t kCmdTableTransfer = 10015;
inline constexpr std::uint32_t kCmdCloseTable = 10016;
inline constexpr std::uint32_t kCmdTable = 10017;
inline constexpr std::uint32_t kCmdCloseTempTable = 10018;
inline constexpr std::uint32_t kCmdStatus = 20000;
inline constexpr std::uint32_t kCmdReadPluReport = 20002;
inline constexpr std::uint32_t kCmdProperties = 30008;
inline constexpr std::uint32_t kCmdPrintReport = 30009;

// What kCmdPrintReport prints: its payload is one of these codes.
inline constexpr std::string_view kReportX = "101";  // the day's figures, nothing closed
inline constexpr std::string_view kReportZ = "501";  // the day closed (fiscal end of day)

}  // namespace meridox::link
