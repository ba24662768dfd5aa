// The fixed texts the program shows, logs and writes into answer files. They are never
// translated or read from a file; failure messages join an operation's text and sError.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace meridox::msg {

inline constexpr std::string_view sPrintNow = "Print Now?";
inline constexpr std::string_view sInformation = "Information";
inline constexpr std::string_view sSelect = "Select";
inline constexpr std::string_view sCancel = "Cancel";
inline constexpr std::string_view sConfirm = "Confirm";
inline constexpr std::string_view sOK = "OK";
inline constexpr std::string_view sError = "Error";
inline constexpr std::string_view sErrorID = "ERROR ID:%d";
inline constexpr std::string_view sRetry = "Retry";
inline constexpr std::string_view sSendData = "Send Data";
inline constexpr std::string_view sConnection = "Connection";
inline constexpr std::string_view sConnectingEcr = "connection ecr...";
inline constexpr std::string_view sConnectEcrFail = "connection ecr fail!";
inline constexpr std::string_view sDisconnection = "Disconnection";
inline constexpr std::string_view sDisconnectingEcr = "disconnection ecr...";
inline constexpr std::string_view sCannotConnectHost = "Can not Connect to Remote Host(%s:%d)";
inline constexpr std::string_view sUploadFmData = "UpLoad Fm Data";
inline constexpr std::string_view sSaveDataToFile = "Save Data To File(%s)";
inline constexpr std::string_view sSet = "Set";
inline constexpr std::string_view sInputText = "Input Text";
inline constexpr std::string_view sRA = "RA";
inline constexpr std::string_view sPo = "Po";
inline constexpr std::string_view sVoid = "Void";
inline constexpr std::string_view sEC = "EC";
inline constexpr std::string_view sSubtotal = "Subtotal";
inline constexpr std::string_view sTicket = "Ticket";
inline constexpr std::string_view sAllVoid = "All Void";
inline constexpr std::string_view sPlusMinus = "+/-";
inline constexpr std::string_view sPercentPlusMinus = "%+/%-";
inline constexpr std::string_view sPayment = "PayMent";
inline constexpr std::string_view sReturn = "Return";
inline constexpr std::string_view sSale = "Sale";
inline constexpr std::string_view sSelectEndDaily = "Select End Daily";
inline constexpr std::string_view sCancelEndDaily = "Cancel End Daily";
inline constexpr std::string_view sCheckEndDailyStatus = "Check EndDaily Status";
inline constexpr std::string_view sSaleOnLine = "Sale OnLine";
inline constexpr std::string_view sClose = "Close";
inline constexpr std::string_view sOpen = "Open";
inline constexpr std::string_view sLogin = "Login";
inline constexpr std::string_view sLogOut = "LogOut";
inline constexpr std::string_view sGetProperties = "Get Properties";
inline constexpr std::string_view sCheckEcrStatus = "Check ECR Status";
inline constexpr std::string_view sPrintReport = "Print Report";
inline constexpr std::string_view sReport = "Report";
inline constexpr std::string_view sReadReceipt = "Read Receipt";
inline constexpr std::string_view sReadCurrentReceipt = "Read Current Receipt";
inline constexpr std::string_view sReadPLUReport = "Read PLU Report";
inline constexpr std::string_view sReadOtherReceipt = "Read Other Receipt";
inline constexpr std::string_view sECR = "ECR";
inline constexpr std::string_view sUpload = "Upload ";
inline constexpr std::string_view sDownload = "Download ";
inline constexpr std::string_view sPLU = "PLU";
inline constexpr std::string_view sDepartment = "Department";
inline constexpr std::string_view sLostConnection = "Lost Connection";
inline constexpr std::string_view sSendDataRetryComplete = "Send Data Error, Retry Complete";
inline constexpr std::string_view sUnSupportCommand = "UnSupport Command!";
inline constexpr std::string_view sPackDataError = "Pack Data Error";
inline constexpr std::string_view sGetEcrStatusError = "Get Ecr Status Error";
inline constexpr std::string_view sEcrDisconnected = "Ecr Disconnected";
inline constexpr std::string_view sCloseReceipt = "Close Receipt";
inline constexpr std::string_view sAppWillRestart = "App will be Restart";
inline constexpr std::string_view sGetEcrStatus = "Get Ecr Status";

// Texts this program adds to the catalogue, in the same style.

// The Greek resource text (string 1, language 1032) of the end-of-day dialog, UTF-8.
// Its capitals mix Greek (Π Σ Θ Φ) and Latin (P O A E I M T) letters on purpose.
inline constexpr std::string_view sTransferAttempt =
    "\u03A0PO\u03A3\u03A0A\u0398EIA META\u03A6.%d/10";
inline constexpr int kTransferAttemptResourceId = 1;
inline constexpr int kTransferAttemptLanguageId = 1032;

// The notice when a manual operation cannot pause the worker in time: the ECR is in use.
inline constexpr std::string_view sEcrBusy = "ECR Busy, Try Again Later";

// The answer of a command file whose processing a crash or kill interrupted: its lines are
// not sent again; %d is the last line (1-based, of the file) the ECR confirmed, 0 for none.
inline constexpr std::string_view sProcessingInterrupted =
    "Processing Interrupted, Last Confirmed Line %d";
// As above, when a line had been handed to the ECR and its answer never came: its outcome
// is unknown (the receipt may hold it). First %d the last confirmed line, second the line.
inline constexpr std::string_view sProcessingInterruptedInFlight =
    "Processing Interrupted, Last Confirmed Line %d, Line %d Sent Without Answer";

// The answer of a command file over the size limit: it is neither read nor sent.
inline constexpr std::string_view sCommandFileTooLarge = "Command File Too Large";
// A command file that changed after it was read: neither deleted nor run again.
inline constexpr std::string_view sCommandFileChanged =
    "Command File Changed After It Was Read, Left In The Folder";
// A command file that cannot be deleted after its answer; %s the system's reason.
inline constexpr std::string_view sCannotDeleteCommandFile =
    "Cannot Delete Command File, It Will Not Be Sent Again: %s";
// Log lines of the folder watch: %s the folder, then the system's reason.
inline constexpr std::string_view sCannotWatchFolder =
    "Cannot Watch Folder(%s): %s; Looking Every %d ms";
inline constexpr std::string_view sWeakerWriterCheck =
    "Read Lease Refused(%s); A File Is Taken When Unchanged For 1 Second After Its Writer "
    "Closed It";

// Ends the answer of a failed command file when the bridge voided the receipt its accepted
// lines had opened ([Bridge] VoidOnError=1): "<failure>; Receipt Voided".
inline constexpr std::string_view sReceiptVoided = "Receipt Voided";

// Settings that cannot work, refused at start: the key, its value and why, in Greek for
// the shop and then in English for whoever reads the log or the console.
inline constexpr std::string_view sSettingRefused = "Μη αποδεκτή ρύθμιση %s=%s στο Config.ini: %s";
inline constexpr std::string_view sWhyTcpPort =
    "η θύρα TCP πρέπει να είναι από 1 έως 65535 / the TCP port must be 1-65535";
inline constexpr std::string_view sWhyHost =
    "χρειάζεται διεύθυνση IPv4 ή όνομα υπολογιστή / an IPv4 address or a host name is needed";
inline constexpr std::string_view sWhySerialPort =
    "η σειριακή θύρα δεν υπάρχει / the serial port does not exist";
inline constexpr std::string_view sWhyBaudRate =
    "η ταχύτητα πρέπει να είναι θετικός αριθμός / the baud rate must be a positive number";
inline constexpr std::string_view sWhyFolder =
    "ο φάκελος δεν υπάρχει και δεν μπορεί να δημιουργηθεί / the folder does not exist and "
    "cannot be created";

// The worker's notices when the ECR stops answering while command files wait (%s: why),
// and when it answers again; each is sent once per change.
inline constexpr std::string_view sEcrSilent =
    "Η ταμειακή μηχανή δεν απαντά, τα αρχεία περιμένουν / ECR not answering, files wait: %s";
inline constexpr std::string_view sEcrBack = "Η ταμειακή μηχανή απαντά ξανά / ECR answering again";

// A second bridge (another program folder) on a watched folder that a bridge already
// watches is refused: both could take the same command file. %s: the folder, twice.
inline constexpr std::string_view sFolderWatched =
    "Ο φάκελος %s παρακολουθείται ήδη από άλλο MERIDOX / The folder %s is already watched by "
    "another MERIDOX";

struct CatalogueEntry {
  int index;
  std::string_view name;
  std::string_view text;
};

// The original 62 entries in their catalogue order.
extern const std::array<CatalogueEntry, 62> kCatalogue;

// "Send Data" -> "Send Data Error": an operation's text, one blank and sError.
std::string ErrorText(std::string_view operation);

// sTransferAttempt with the ECR's attempt count filled in.
std::string FormatTransferAttempt(int count);

// printf-style formatting of a catalogue text ("%s", "%d" placeholders); pass C strings
// and plain numbers.
template <typename... Args>
std::string Format(std::string_view pattern, Args... args) {
  const std::string format(pattern);
  const int size = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (size <= 0)
    return {};
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), args...);
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace meridox::msg
