// Greek texts the tray program shows the shop about the bridge's state and its own
// actions, beside the catalogue and in its style. UTF-8; "%s"/"%d" as in the catalogue.
#pragma once

#include <string_view>

namespace meridox::msg {

// The tray icon's tooltip under the title, one per look of the icon.
inline constexpr std::string_view sStateReady = "Έτοιμο: οι αποδείξεις στέλνονται";
inline constexpr std::string_view sStateEcrSilent = "Η ταμειακή δεν απαντά";
inline constexpr std::string_view sStateFilesWaiting = "Αρχεία σε αναμονή πάνω από 1 λεπτό: %d";
inline constexpr std::string_view sStateNotWatching = "Χωρίς Διαδρομή ανίχνευσης";

// The status bar: the last handled file (time, name, "OK" or the failure), the waiting
// files, the manual operation running.
inline constexpr std::string_view sStatusLastFile = "Τελευταίο αρχείο: %s %s %s";
inline constexpr std::string_view sStatusNoFileYet = "Κανένα αρχείο ακόμη";
inline constexpr std::string_view sStatusWaiting = "Σε αναμονή: %d";
inline constexpr std::string_view sStatusRunning = "Σε εξέλιξη: %s...";

// Questions before the program ends (Yes/No).
inline constexpr std::string_view sQuitAfterOperation =
    "Εκτελείται: %s.\r\nΈξοδος μόλις τελειώσει;";
inline constexpr std::string_view sQuitStopsReceipts =
    "Με την έξοδο σταματά η αποστολή αποδείξεων στην ταμειακή.\r\nΈξοδος;";

// The notice after the old files were deleted at start.
inline constexpr std::string_view sFilesCleared =
    "Σβήστηκαν %d παλιά αρχεία από τη Διαδρομή ανίχνευσης";
inline constexpr std::string_view sFilesNotCleared =
    "%d αρχεία δεν σβήστηκαν (δείτε το αρχείο καταγραφής)";

}  // namespace meridox::msg
